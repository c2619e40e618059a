; input.bas -- reads numbers from the console and adds them up.
LIBRARY VOLMAR.LIB

GLOBAL WORD COUNT
GLOBAL LONG SUM
GLOBAL LONG N

FUNCTION NONE MAIN
BEGIN
  PRINTS ( "How many numbers? " )
  INPUT ( COUNT )
  LET ( SUM 0L )
  WHILE > ( COUNT 0 )
    PRINTS ( "Number: " )
    INPUT ( N )
    LET ( SUM + ( SUM N ) )
    DECR ( COUNT )
  LOOP
  PRINTS ( "Total: " )
  PRINT ( SUM )
  NEWLINE ( )
ENDFUNCTION
