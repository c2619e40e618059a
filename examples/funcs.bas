; funcs.bas -- functions with parameters, locals and results.
LIBRARY VOLMAR.LIB

; The greatest common divisor by Euclid's rule.
FUNCTION WORD GCD
PARAMETER WORD A
PARAMETER WORD B
LOCAL WORD T
BEGIN
  WHILE <> ( B 0 )
    LET ( T MOD ( A B ) )
    LET ( A B )
    LET ( B T )
  LOOP
  LET ( EXIT_VALUE A )
ENDFUNCTION

; n! as a LONG, recursively.
FUNCTION LONG FACTORIAL
PARAMETER BYTE N
BEGIN
  IF <= ( N 1B )
    LET ( EXIT_VALUE 1L )
  ELSE
    LET ( EXIT_VALUE * ( TOLONG ( N ) FACTORIAL ( - ( N 1B ) ) ) )
  ENDIF
ENDFUNCTION

; Prints a labelled value and ends the line.
FUNCTION NONE SHOW
PARAMETER WORD LABEL
PARAMETER LONG VALUE
BEGIN
  PRINTS ( LABEL )
  PRINT ( VALUE )
  NEWLINE ( )
ENDFUNCTION

FUNCTION NONE MAIN
BEGIN
  SHOW ( "gcd(1071, 462) = " TOLONG ( GCD ( 1071 462 ) ) )
  SHOW ( "10! = " FACTORIAL ( 10B ) )
  SHOW ( "12! = " FACTORIAL ( 12B ) )
ENDFUNCTION
