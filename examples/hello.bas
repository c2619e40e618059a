; hello.bas: prints a greeting on the module's console.
REM The language's statements arrive with the statement compiler.
