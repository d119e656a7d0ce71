;-----MAIN LEVELS FILE (included by VURKAS.ASM).

		.equ	LAST_LEV,1		;Highest level in game.

lev_list:	;List of pointers to level data.
		.drw	level01


;-----START OF LEVEL (FROM "LEVEL03.LEV").
level01:
		.db	3		;Level 03.
;-----END OF LEVEL.
