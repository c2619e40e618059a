; hello.bas: prints a greeting on the module console.
REM Statements of the language arrive with the statement compiler.
