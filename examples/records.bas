; records.bas -- arrays in RAM and records in the EEPROM data area.
LIBRARY VOLMAR.LIB

RECORD READING
FIELD BYTE SENSOR
FIELD WORD VALUE
ENDRECORD

; Three readings kept in EEPROM, with their initial contents.
ALLOCATE READING LOG [ 3 ]
INITIAL SENSOR @ LOG [ 0 ] 1B
INITIAL VALUE @ LOG [ 0 ] 250
INITIAL SENSOR @ LOG [ 1 ] 2B
INITIAL VALUE @ LOG [ 1 ] 1200
INITIAL SENSOR @ LOG [ 2 ] 3B
INITIAL VALUE @ LOG [ 2 ] 75

GLOBAL WORD LIMITS [ 3 ] 100 1000 50
GLOBAL BYTE I
GLOBAL WORD V

FUNCTION NONE MAIN
BEGIN
  LET ( I 0B )
  WHILE < ( I 3B )
    LET ( V EEWORD ( VALUE @ LOG [ TOWORD ( I ) ] ) )
    PRINTS ( "sensor " )
    PRINT ( EEBYTE ( SENSOR @ LOG [ TOWORD ( I ) ] ) )
    PRINTS ( ": " )
    PRINT ( V )
    IF > ( V LIMITS [ I ] )
      PRINTS ( " above its limit of " )
      PRINT ( LIMITS [ I ] )
      ; Note it in EEPROM: the value becomes the limit.
      EEPUT ( VALUE @ LOG [ TOWORD ( I ) ] LIMITS [ I ] )
    ENDIF
    NEWLINE ( )
    INCR ( I )
  LOOP
  PRINTS ( "stored value of sensor 2 now: " )
  PRINT ( EEWORD ( VALUE @ LOG [ 1 ] ) )
  NEWLINE ( )
ENDFUNCTION
