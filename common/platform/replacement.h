// The calls of the platform seam that only the file replacement makes
// (file_replacement.cc): claiming, locking and preparing a temporary file,
// following links, judging rights, renaming over a target, flushing its
// folder, and writing in place to a file that is no regular file.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

namespace platform {

// open_for_reading of a path as it stands on disk, just seen as a regular
// file (look_at): no lookup ignoring case, no look before opening.
File open_found_for_reading(const std::string& path, int& error);

// Opens the regular file that stands at `path` exactly as spelled, without
// following a link there, and tells from the open file what it is: on POSIX
// systems one open (O_NOFOLLOW) and one look at the open file, where a look
// at the name first and the open after it would cost a call more. False
// when no regular file stands there so (nothing, a link, a folder, a FIFO,
// a device: opened without waiting, and closed at once) or it cannot be
// opened: the caller looks at the name itself then.
bool open_regular_at(const std::string& path, File& file, Entry& entry, FileIdentity& identity);

// What the open `file` is, from one look at it; false when the system
// cannot say.
bool look_at_open(const File& file, Entry& entry, FileIdentity& identity);

// Copies the first `count` bytes of `from`, read from its start without
// moving its position, to `to` at its position: on Linux inside the kernel
// (copy_file_range), where the file system allows. False with `error` when
// they cannot be read or written, or `from` holds fewer.
bool copy_start(const File& from, File& to, std::uint64_t count, int& error);

// A second handle of the same open file, sharing its position; not open,
// with `error` set, on failure.
File duplicate(const File& file, int& error);

// The text of the symbolic link (or, on Windows, junction) at `path`: where
// it leads, relative to its folder unless absolute. False with `error` when
// it cannot be read; on Windows, where the text of a link cannot be had, the
// whole path of the file it leads to, or error 2 when it leads nowhere.
bool read_link(const std::string& path, std::string& target, int& error);

// True when `path` joined to a folder is to be taken as it stands.
bool is_absolute(const std::string& path);

// Whether the link `entry`, which stands at `path`, may be followed by the
// rule for shared folders: in a folder that every user may write to and
// that keeps others' files (sticky, as /tmp), only a link that belongs to
// the user running or to the folder's owner. Windows, which has no shared
// folders of this kind: always.
bool may_follow(const std::string& path, const Entry& entry);

// Whether the symbolic links met on the way through the folders of `path`
// (not its last component), and through the paths those links lead to, may
// all be followed by the rule of may_follow.
// `failed` with `error` set when a folder on the way cannot be looked at or
// the links go round (ELOOP); a folder that is missing ends the look, with
// nothing refused. Windows, which has no shared folders of this kind: always
// allowed.
enum class FolderLinks { allowed, refused, failed };
FolderLinks check_folder_links(const std::string& path, int& error);

// Whether the user running may write the file at `path` as its rights
// stand: false when they deny writing to this user, or leave nobody any
// writing (a file kept read-only, even one's own, even as root).
bool may_write(const std::string& path, const Entry& entry);

// Whether the user running could remove the name `path` (the folder's
// rights, and in a sticky folder the owners of the folder and the file).
bool may_remove(const std::string& path, const Entry& entry);

// One attempt at taking the name `path` for this run: the regular file of
// one name that stands there is opened for writing, without following a
// link or waiting on anything, or a new file is made there exclusively
// (mode 0600), and it is locked against every other process that claims
// it (POSIX: flock; Windows: writing is not shared). `created` tells a new
// file from one that stood there. Never waits.
Claim claim_name(const std::string& path, File& claim, bool& created, int& error);

// Takes an exclusive lock on an open file (opened for reading is enough)
// without waiting, for as long as it stays open; unsupported where the
// file system keeps no locks.
Lock try_lock(File& file, int& error);

// Removes the name `path` (a file, or on Windows an empty folder's link);
// a name already gone is no failure.
bool remove_name(const std::string& path, int& error);

// Removes the claimed temporary file at `path` through the claim itself
// where the system allows, so that no other file at the name can be hit,
// and gives the claim up. False with `error` when the file stays (a folder
// that only takes new entries, chattr +a).
bool remove_claimed(const std::string& path, File& claim, int& error);

// Gets the claimed file `claim` ready for the new text, before any is
// written: a leftover's text goes (unless the claim `created` the file), and
// the file gets the owner, group, permissions and extended attributes (with
// them the access lists) of the existing file `like`, or, where `like` is
// empty (a target that does not exist yet), the permissions a new file gets
// (0666 less the umask). `owner_kept` is false when the owner could not be
// given (a user cannot give a file away): the group and the rest are kept
// all the same. False with `error` when the text cannot go or an attribute
// cannot be copied, except on a file system that keeps none; a file system
// that keeps no permissions (FAT) is no failure.
bool prepare_claimed(const File& claim, bool created, const std::string& like, bool& owner_kept, int& error);

// Puts the file `from` in the place of `to` in one step (rename), so that
// `to` is at every moment its old or its new file. `held`, this run's handle
// on the file about to be replaced (or none), is let go of first where the
// system cannot replace a file that is open (Windows), and only there: on
// POSIX systems the lock it holds lasts until the new file is in place, so
// that a run waiting for it finds the new file. On Windows a target held
// open by a program that does not share its removal is tried again for a
// while.
bool replace_name(const std::string& from, const std::string& to, File& held, int& error);

// Makes the entries of `folder` durable after a rename. A file system that
// cannot flush folders at all (EINVAL, ENOTSUP) is no failure; on Windows
// the move is written through and there is nothing to do.
bool flush_folder(const std::string& folder, int& error);

// The name of the user running, or its number where it has none; for
// messages.
std::string name_of_user(long long owner);

// The open descriptor that `path` names, as /dev/stdout, /dev/fd/N and
// /proc/self/fd/N do on POSIX systems, when it is one of this process's:
// its number, or -1 (always on Windows, which has no such names).
int descriptor_named(const std::string& path);

// A handle of its own on the open descriptor `descriptor` for writing at
// its position (POSIX: dup); not open, with `error` set, on failure.
File writing_descriptor(int descriptor, int& error);

// Opens an existing file that is no regular file (a character device, a
// FIFO, a socket) for writing, in place: nothing is created or cut. Not
// open, with `error` set, on failure.
File open_special_for_writing(const std::string& path, int& error);

}  // namespace platform
