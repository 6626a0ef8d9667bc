; QUVIX.CTL: the reference of the main configuration file.
;
; Every keyword that quvix accepts, commented out, with its default and its meaning. The
; settings every station needs (HOMEDIR, ADDRESS, INBOUNDDIR, and PASSTHROUGHOUTBOUNDDIR for the
; passthrough area of the reference areas.ctl) are also set, each below its description: change
; their paths to the station's and check the files with "quvix CHECK". KEEPDAYS is set too (see
; there why). A working station is in examples/demo/.
;
; The file is read after COMPRESS.CFG, areas.ctl and links.ctl, from the station directory:
; the directory that the environment variable QUVIX_HOME names, or else the program's own
; directory (the directory of the command that started it; a symbolic link to quvix inside a
; station directory makes that directory its own). Its name may be written in any case.
;
; Lines: one setting per line, the keyword first (any letter case), then its value. Blanks and
; tabs before the keyword are ignored. A line that is empty or begins with ";" or "//" is a
; comment; there are no comments after a value. Only the first 299 characters of a line count.
; A line that no keyword takes is a fatal error: quvix names the file and the line, writes the
; message to error.log and stops before it does anything.
;
; Values:
;   word      the rest of the line (ADDRESS 2:5020/1); no blank needed after the keyword
;   "text"    a blank, then the value in double quotes (STATION "My Station")
;   "dir"     a quoted directory: a final "/" is added and a run creates it when it is
;             missing ("quvix CHECK" reports it and creates nothing)
;   Yes/No    also 1/0, On/Off, Enable/Disable, True/False
;   number    a decimal number
;   choice    one of the words given, any case
; A text written as NULL (any case) is the same as leaving the setting out. A keyword given
; twice keeps its last value; the repeatable ones (AKA, ROBOTNAME, FECHOLIST, SENDAREA) add
; one entry per line. Settings take effect in the order read: TEMPLATEDIR must come before the
; template keywords, STATION before an ORIGIN that uses @STATION.
;
; Use full paths: the toss changes between the inbound and the home directory.

; ---- including ------------------------------------------------------------------------------

; #INCLUDE "file"               reads another file here, with all the rules of this one
;                               (nesting deeper than 16 files is an error)

; ---- the station ----------------------------------------------------------------------------

; HOMEDIR "/ftn/"               required. The home directory; it must hold the quvix program
;                               (or, for a station named by QUVIX_HOME, this QUVIX.CTL).
;                               Not created. Area lookup, events and reports work here.
HOMEDIR "/ftn/"
; ADDRESS 2:5020/1              required. The main address, zone:net/node[.point].
ADDRESS 2:5020/1
; AKA 2:5020/1.1                none. A further address of the station (up to 50 lines).
; STATION "Tovo"                "Tovo". The station's name: the @STATION macro.
; UTC 3                         the local offset from UTC in whole hours, taken from the system.
;                               Written into the Path line of forwarded TICs.

; ---- directories ----------------------------------------------------------------------------

; INBOUNDDIR "/ftn/in/"               required. Where the mailer leaves files and TICs.
INBOUNDDIR "/ftn/in/"
; BOXOUTBOUNDDIR "/ftn/boxes/"        none. Root of the T-Mail file boxes (Box and LBox links);
;                                     required when links.ctl has such a link, and by SEND.
BOXOUTBOUNDDIR "/ftn/boxes/"
; BINKOUTBOUNDDIR "/ftn/out/"         none. BinkleyTerm-style outbound with flow files (BSO
;                                     links); other zones get out.<zone in hex>/. Required
;                                     when links.ctl has a BSO link.
BINKOUTBOUNDDIR "/ftn/out/"
; BinkStyle Old                       Old. Old: flow files name the file in its area and the
;                                     TIC in the outbound. New: both are kept in the two
;                                     directories below, which are then required.
; BINKFILEOUTBOUNDDIR "/ftn/bfiles/"  none. With BinkStyle New: the files for BSO links.
; BINKTICOUTBOUNDDIR "/ftn/btics/"    none. With BinkStyle New: the TICs for BSO links.
; PASSTHROUGHOUTBOUNDDIR "/ftn/pass/"
;                                     none. Where files of passthrough areas (areas without a
;                                     Path) wait for the links; required when such an area
;                                     exists.
PASSTHROUGHOUTBOUNDDIR "/ftn/pass/"
; BADDIR "/ftn/bad/"                  none. Where refused files go: by the policy Move, and
;                                     those whose TIC lacks a line or whose link's security
;                                     is too low. Without it the policy Move leaves TIC and
;                                     file in the inbound, and the others are deleted.
; TICSDIR "/ftn/tics/"                none. Where received TICs are kept after the toss;
;                                     without it they are deleted.
; DIRCASE DONTTOUCH                   DONTTOUCH. UP, LOW or DONTTOUCH: letter case of the area
;                                     directories of areas.ctl and of areas a link creates.

; ---- log, flags -----------------------------------------------------------------------------

; LOGFILE "/ftn/log/quvix.log"  none (no log). The log file.
; LOGCHARS "*!FT"               "*!". The marks of the log lines written, or "all". The marks:
;                               * progress, ! refusals and errors, K operations entered,
;                               F file moves and deletions, T TIC summary, A manager actions,
;                               . SEND actions, P purge listing, U event LOGWRITE lines.
; WRITEMODE No                  No. Also echo every log line on the console.
; WORKFLAG "quvix.bsy"          NULL, a file named NULL in the program's directory. The busy
;                               flag: while it exists quvix refuses to start. A relative name
;                               is taken from the program's directory.
; PROGRESSBAR No                No. Show the toss's progress in percent on the console.
; CREATEFLAGAFTERTOSS "/ftn/flags/tossed"             none. Touched after a toss that found TICs.
; CREATEFLAGAFTERHATCH "/ftn/flags/hatched"           none. Touched after a hatch.
; CREATEFLAGAFTERFIX "/ftn/flags/fixed"               none. Touched after each manager run.
; CREATEFLAGAFTERAUTOHATCH "/ftn/flags/autohatched"   none. Touched after an automatic hatch.

; ---- refused TICs ---------------------------------------------------------------------------
; Each of these takes Move (to BADDIR), MoveTo "dir" (to that directory, made like any "dir"),
; Delete, or None (leave TIC and file in the inbound). Move and MoveTo delete the TIC and move
; the file. The default is Move.

; UNKNOWNLINK Move              the sender is no configured link
; NOAUTOCREATE Move             the area is unknown and the link may not create it
; BADPASSWORD Move              the TIC's password is wrong
; BADCRC Move                   the file's CRC-32 differs from the TIC's
; BADFIXPASSWORD Move           a manager request with a wrong password

; DUPEOPTION FORCE              FORCE. A dupe (same name and CRC as a file in the area): FORCE
;                               files it anyway, KILL deletes it and its TIC, MOVE moves
;                               both to DUPEDIR.
; DUPEDIR "/ftn/dupes/"         none. Where dupes go with DUPEOPTION MOVE (required then).
; KEEPDAYS 3                    0. Days a TIC waits for its data file; then it is deleted, or
;                               moved to BADDIR when that is set (move it back to toss it).
;                               A TIC can come before its file: a session breaks between the two,
;                               or a sender queues the TIC first. With 0 the TIC is deleted at
;                               once and its file, when it comes, waits unfiled in the inbound
;                               for ever. So this file sets 3, which gives the file three days.
KEEPDAYS 3
; REPLACELIMIT 10               10. The most files that one received TIC's Replaces line may
;                               remove from an area with Replace Yes (areas.ctl). A mask that
;                               matches more removes none, with a '!' line.

; ---- areas created by links -----------------------------------------------------------------

; FECHOLIST "/ftn/fecho.lst"    none. A list of area descriptions for areas that a link creates
;                               (up to 10 lines): per line the tag, then the description with
;                               "_" for blanks; lines beginning with ";" are skipped.
; BACKUPAREAS Yes               Yes. Keep areas.bak when areas.ctl is rewritten or appended to.
; BACKUPLINKS Yes               Yes. Keep links.bak when links.ctl is rewritten.

; ---- descriptions ---------------------------------------------------------------------------

; EXTRACTDIZ Yes                Yes. Take a file's description from the file_id.diz of its
;                               archive (archivers of COMPRESS.CFG).
; QUIETARC Yes                  Yes. Silence the archivers' standard output. Whatever they
;                               (and EXECUTE events) still write goes into the log as '!' lines.
; DESCFILE "files.bbs"          none (no description files). The description file written in
;                               each area directory.
; DLC Yes                       Yes. Write a download counter after each file name.
; DLCDIGITS 3                   3. Digits of the download counter (none unless 1 to 9).
; DLCCHARS "[]"                 "[]". The brackets around the download counter.
; LONGDESCPOS 20                20. Column where continuation lines of a description begin.
; LONGDESCSTRING ""             empty. Text written before each continuation line.
; SHORTNAMECASE DONTTOUCH       DONTTOUCH. UP, LOW or DONTTOUCH: case of short (8.3, one
;                               case) file names there.
; LONGNAMECASE DONTTOUCH        DONTTOUCH. UP, LOW or DONTTOUCH: case of the other names.

; ---- events ---------------------------------------------------------------------------------

; EVENTSFILE "events.ctl"       none. A file of EVENT "name" { ... } blocks: when the toss
;                               files a file of that name it runs the block's EXECUTE "command",
;                               LOGWRITE "text", CREATEFLAG "file", DELETE "file" and
;                               RENAMETO "name" lines, in order. Read from HOMEDIR.

; ---- templates and announcements ------------------------------------------------------------

; TEMPLATEDIR "/ftn/tpl/"       none. Directory of the template files; the template keywords
;                               below name files in it, which must exist. Required when a
;                               template is named, here or in links.ctl (OLDCHECKTEMPLATE) or
;                               a REPACK block (DIZTEMPLATE).
TEMPLATEDIR "/ftn/tpl/"
; FILESTEMPLATE "newfiles.tpl"  none. The new-files report.
; FECHOTEMPLATE "newfecho.tpl"  none. The report of areas that links created.
; HELPTEMPLATE "help.tpl"       none. The manager's answer to HELP.
; BADTEMPLATE "bad.tpl"         none. The manager's answer to a request with a wrong password.
; LISTTEMPLATE "list.tpl"       none. The answer to LIST.
; QUERYTEMPLATE "query.tpl"     none. The answer to QUERY (and LINKED); LISTTEMPLATE also
;                               answers UNLINKED.
; AVAILTEMPLATE "avail.tpl"     a built-in text. The answer to AVAIL (and ALL): the body once
;                               per area the uplinks offer, @D the rest of its line in the
;                               uplink's ForwardFechoList.
; PAUSETEMPLATE "pause.tpl"     none. The answer to PAUSE.
; RESUMETEMPLATE "resume.tpl"   none. The answer to RESUME.
; ORIGIN "@STATION, @HPROGRAM"  "Quvix Tic" and the version. The default origin line of the
;                               ANNOUNCE blocks; @HPROGRAM, @LPROGRAM (program name, long and
;                               short), @HVERSION, @LVERSION (version) and @STATION are filled in.

; ---- the file-echo manager ------------------------------------------------------------------

; NETMAILIN "/ftn/netmail/"     none. Netmail directory scanned for requests; needs NETMAILOUT
;                               and a ROBOTNAME.
; NETMAILOUT "/ftn/netmail/"    none. Netmail directory for answers; needs NETMAILIN.
; ROBOTNAME "FileFix"           none. A name requests may be addressed to (up to 15 lines).
; ANSWERNAME "Quvix Tic"        "Quvix Tic". The from name of answers.
; REQDIR "/ftn/req/"            none. Where processed requests are moved; without it they are
;                               deleted. A name taken there gets the next free number
;                               (2.msg, 2_1.msg, 2_2.msg), so every request is kept.
; TemplateChars "wr*x"          "wr*x". The marks of a link toward an area in LIST answers:
;                               passive, read-only, subscribed, not subscribed.
; RESCANLIMIT 50                50. The most files one request may have sent again with
;                               %RESEND and %RESCAN, over all its lines: a larger %RESCAN count
;                               is cut to what is left, and the answer says so. 0 turns both
;                               off.
; Limitation 2:5020/* passive exclude 2:5020/10
;                               none. Sets the links whose address matches the mask passive or
;                               active (the words allowmasks and -allowmasks change nothing).
;                               The mode and the exclude mask carry over to the next Limitation
;                               line when it leaves them out.

; ---- SEND -----------------------------------------------------------------------------------

; SENDAREA "DEMO.NEWS"          none. An area whose files the SEND command hands to a link
;                               (up to 30 lines).

; ---- blocks ---------------------------------------------------------------------------------
; A block: the keyword line, then "{" at the start of a later line (within 21 lines), its
; settings, and "}".

; AUTOHATCH "DEMO.NEWS"         hatches files from local directories in daily portions
; {
;   FILE "/ftn/upload/*.zip"    the files to hatch (masks, up to 20 lines; relative ones are
;                               taken in the area's directory)
;   FILESLIMIT 10               required. Files per day (the file that crosses it still goes).
;   SIZELIMIT 10000000          required. Bytes per day.
; }

; REPACK "arj"                  received archives of this extension (without the dot, up to 3
; {                             characters) are packed anew
;   ARCHIVER "ZIP"              required. The archiver of COMPRESS.CFG to pack with.
;   ADDDIZ No                   No. Put a file_id.diz made from DIZTEMPLATE into the archive.
;   DIZTEMPLATE "diz.tpl"       none; required with ADDDIZ Yes. A template in TEMPLATEDIR.
; }

; ANNOUNCE Pkt                  Pkt: echomail packets; NetMail: a netmail message; Text: text
; {                             files. Announces new files and areas that links created.
;   ANNOUNCETYPE ALL            ALL. NEWFILES, NEWFECHO (new areas) or ALL.
;   SORTTYPE NONE               NONE. Order of the new files: AREA, FILE, ORIGIN, FROM, SIZE
;                               or NONE.
;   POSTGROUP "ALL"             "ALL". Announce only the files of areas of this group.
;   POSTFECHO "ALL"             "ALL". Announce only the files of this area.
;   FROMNAME "Quvix Tic"        "Quvix Tic". The from name of the messages.
;   TONAME "SysOp"              "SysOp". The to name.
;   FROMADDRESS 2:5020/1        none; required for Pkt and NetMail. The from address.
;   TOADDRESS 2:5020/1          none; required for Pkt and NetMail. The to address.
;   SUBJ "Message"              "Message". The subject.
;   ORIGIN "@STATION"           the main ORIGIN as read so far. The origin line (macros as
;                               in the main ORIGIN).
;   PKTPATH "/ftn/pkt/"         none; required for Pkt. Directory for the packets, created.
;   PKTPASSWORD "secret"        none; required for Pkt. The packet password (8 characters
;                               count).
;   PKTAREA "DEMO.ANNOUNCE"     none; one required for Pkt. An echo area to post in (up to 10
;                               lines; each gets the whole report).
;   PKTSIZE 10400               10400. A message is continued in a new one once its report
;                               lines exceed this many bytes.
;   NETMAILPATH "/ftn/netmail/"   none; required for NetMail. The netmail directory.
;   TEXTFILENAME "newfiles.txt"   "newfiles.txt". Text: the file the new-files report is
;                                 appended to (relative to HOMEDIR).
;   TEXTFECHONAME "newfecho.txt"  "newfecho.txt". Text: the file the new-areas report is
;                                 appended to.
; }
