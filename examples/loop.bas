; loop.bas -- a counting loop with arithmetic: a table of squares and cubes.
LIBRARY VOLMAR.LIB

GLOBAL BYTE I
GLOBAL WORD SQUARE
GLOBAL LONG CUBE
GLOBAL LONG TOTAL

FUNCTION NONE MAIN
BEGIN
  PRINTS ( "  n  n*n  n*n*n" )
  NEWLINE ( )
  LET ( TOTAL 0L )
  LET ( I 1B )
  WHILE <= ( I 10B )
    LET ( SQUARE * ( TOWORD ( I ) TOWORD ( I ) ) )
    LET ( CUBE * ( TOLONG ( SQUARE ) TOLONG ( I ) ) )
    LET ( TOTAL + ( TOTAL CUBE ) )
    PRINT ( I )
    PRINTS ( "  " )
    PRINT ( SQUARE )
    PRINTS ( "  " )
    PRINT ( CUBE )
    NEWLINE ( )
    INCR ( I )
  LOOP
  PRINTS ( "Sum of the cubes: " )
  PRINT ( TOTAL )
  NEWLINE ( )
ENDFUNCTION
