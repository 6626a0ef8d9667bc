; The manager's answer to %HELP.
 File echo robot of @STATION, for your node @LINK (you are @STATUS).

 Write a netmail to FileFix with your password as subject, one line each:
   +TAG       connect the file echo TAG (a mask such as +DEMO.* connects several)
   -TAG       disconnect it
   %LIST      the file echoes of your groups
   %QUERY     the file echoes you are connected to
   %PAUSE     stop sending files to you, %RESUME starts again
   %RESEND FILE TAG   send FILE of file echo TAG to you once more
   %RESCAN TAG [N]    send the newest N files of TAG (10 when N is left out)
   %HELP      this text
