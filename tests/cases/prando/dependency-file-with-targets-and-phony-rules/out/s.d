stamp.lev a\ b$$\#: LEV01-10.TXT

LEV01-10.TXT:
