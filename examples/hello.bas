; hello.bas -- the smallest program: a greeting on the module console.
LIBRARY VOLMAR.LIB

FUNCTION NONE MAIN
BEGIN
  PRINTS ( "Hello from the Volmar virtual module" )
  NEWLINE ( )
ENDFUNCTION
