; QUVIX.CTL of the demo station (node 2:5020/1, "Demo Station").
;
; {STATION} stands for the station directory: examples/demo/run.sh copies this
; station to its target directory and writes the full path there, because the toss
; changes between the inbound and the home directory and needs full paths.
; See examples/reference/QUVIX.CTL for every keyword.

HOMEDIR         "{STATION}"
STATION         "Demo Station"
ADDRESS         2:5020/1
INBOUNDDIR      "{STATION}/in/"
BOXOUTBOUNDDIR  "{STATION}/boxes/"
BINKOUTBOUNDDIR "{STATION}/out/"
BADDIR          "{STATION}/bad/"
; a TIC can come before its file (a broken session, a sender that sends the TIC
; first): it waits three days for it, then goes to BADDIR
KEEPDAYS        3
TICSDIR         "{STATION}/tics/"

LOGFILE         "{STATION}/quvix.log"
LOGCHARS        "*!FTA"
WORKFLAG        "quvix.bsy"

; descriptions go into files.bbs of every area, taken from file_id.diz when the
; archive has one
DESCFILE        "files.bbs"
EXTRACTDIZ      Yes

; a TIC with a wrong password goes to BADDIR
BADPASSWORD     Move
UNKNOWNLINK     Move
NOAUTOCREATE    Move
BADCRC          Move

; descriptions for areas that a link creates
FECHOLIST       "{STATION}/fecholist.txt"

TEMPLATEDIR     "{STATION}/templates/"
FILESTEMPLATE   "newfiles.tpl"
FECHOTEMPLATE   "newfecho.tpl"

; the file echo manager (MGR, TOSSMGR, HAND): requests to FileFix arrive in
; netmail/in/, answers go to netmail/out/
NETMAILIN       "{STATION}/netmail/in/"
NETMAILOUT      "{STATION}/netmail/out/"
ROBOTNAME       "FileFix"
ANSWERNAME      "Demo Robot"
HELPTEMPLATE    "help.tpl"
BADTEMPLATE     "bad.tpl"
LISTTEMPLATE    "list.tpl"
QUERYTEMPLATE   "query.tpl"
PAUSETEMPLATE   "pause.tpl"
RESUMETEMPLATE  "resume.tpl"
ORIGIN          "@STATION, the @LPROGRAM demo"

; new files and new areas, as echomail for the mail tosser ...
ANNOUNCE Pkt
{
  FROMADDRESS  2:5020/1
  TOADDRESS    2:5020/1
  FROMNAME     "Demo Filebot"
  TONAME       "All"
  SUBJ         "New files at the demo station"
  ANNOUNCETYPE ALL
  SORTTYPE     AREA
  PKTPATH      "{STATION}/pkt/"
  PKTPASSWORD  "DEMOPKT"
  PKTAREA      "DEMO.ANNOUNCE"
}

; ... as a netmail message to the sysop, who follows only the news ...
ANNOUNCE NetMail
{
  FROMADDRESS  2:5020/1
  TOADDRESS    2:5020/1
  FROMNAME     "Demo Filebot"
  TONAME       "Sysop"
  SUBJ         "New in DEMO.NEWS"
  ANNOUNCETYPE NEWFILES
  SORTTYPE     AREA
  POSTFECHO    "DEMO.NEWS"
  NETMAILPATH  "{STATION}/netmail/"
}

; ... and as text files for the BBS
ANNOUNCE Text
{
  ANNOUNCETYPE  ALL
  SORTTYPE      AREA
  TEXTFILENAME  "{STATION}/reports/newfiles.txt"
  TEXTFECHONAME "{STATION}/reports/newfecho.txt"
}

; hatch/ goes out into DEMO.TOOLS a portion at a time: `./quvix AUTOHATCH` once a day hatches
; files until the second crosses FILESLIMIT 1, and the hatch list areas/demo.tools/DEMO.TOOLS.qvx
; remembers them; the last file follows on a later day
AUTOHATCH "DEMO.TOOLS"
{
  FILESLIMIT 1
  SIZELIMIT  1000000
  FILE       "{STATION}/hatch/*.txt"
}
