; plot.bas -- numbers to plot: a damped oscillation and its envelope.
; A header line names the three series, then every step prints one line
; of three numbers.  In the debugger window show the plot (menu Plot) and
; Execute; Monitor Verbose plots the watched N and X step by step.
LIBRARY VOLMAR.LIB

WATCH GLOBAL WORD N
WATCH GLOBAL FLOAT X
GLOBAL FLOAT XOLD
GLOBAL FLOAT XNEW
GLOBAL FLOAT ENV
GLOBAL BYTE PING

FUNCTION NONE MAIN
BEGIN
  PRINTS ( "position envelope lower" )
  NEWLINE ( )
  LET ( PING 0B )
  WHILE < ( PING 3B )
    ; x(n+1) = 2 r cos(w) x(n) - r r x(n-1) with r = 0.97 and w = 2 pi / 20:
    ; x(n) = 100 r^n cos(n w), starting from x(0) = 100, x(-1) = 100 cos(w) / r.
    LET ( X 100.0 )
    LET ( XOLD 98.04711 )
    LET ( ENV 100.0 )
    LET ( N 0 )
    WHILE < ( N 150 )
      PRINT ( X )
      PRINTS ( " " )
      PRINT ( ENV )
      PRINTS ( " " )
      PRINT ( NEG ( ENV ) )
      NEWLINE ( )
      LET ( XNEW - ( * ( 1.84505 X ) * ( 0.9409 XOLD ) ) )
      LET ( XOLD X )
      LET ( X XNEW )
      LET ( ENV * ( ENV 0.97 ) )
      INCR ( N )
    LOOP
    INCR ( PING )
  LOOP
ENDFUNCTION
