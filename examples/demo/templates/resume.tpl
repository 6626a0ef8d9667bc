 @LINK: files are sent to you again.
