 @LINK: no files are sent to you from now on. %RESUME starts them again.
