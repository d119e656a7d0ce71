LEVEL01.LEV level02.lev: lev01-10.drw lev01-10.txt
