; tasks.bas -- two tasks: a second task counts while the first one waits.
; IFFORK needs the full compiler: volide --compile tasks.bas (or the IDE).
LIBRARY VOLMAR.LIB

GLOBAL BYTE TICKS
GLOBAL BYTE DONE

FUNCTION NONE COUNTER
BEGIN
  REPEAT
    INCR ( TICKS )
    YIELD ( )
  UNTIL == ( TICKS 5B )
  LET ( DONE 1B )
ENDFUNCTION

FUNCTION NONE MAIN
BEGIN
  LET ( TICKS 0B )
  LET ( DONE 0B )
  IFFORK COUNTER
    PRINTS ( "second task started" )
    NEWLINE ( )
  ELSE
    PRINTS ( "no task free" )
    NEWLINE ( )
  ENDIF
  WHILE NOT ( DONE )
    YIELD ( )
  LOOP
  PRINTS ( "the second task counted to " )
  PRINT ( TICKS )
  NEWLINE ( )
ENDFUNCTION
