; areas.ctl: the reference of the area file.
;
; Every keyword that quvix accepts, with its default and its meaning. The file holds one
; FILEAREA block per file echo (up to 1,000), read in order; a TIC's Area line finds the first
; block whose tag equals it (ignoring case). A working station is in examples/demo/.
;
; Lines follow the rules of QUVIX.CTL (see its reference): keywords in any case, comment lines
; beginning with ";" or "//" (never after a value). Outside a block only FILEAREA lines with a
; quoted tag are allowed; anything else, or a line in a block that no keyword takes, is a
; fatal error naming the file and the line. "{" must begin a later line of its own (within 21
; lines). The toss appends a block for every area a link creates; the manager (subscribing
; and unsubscribing) and SORT rewrite the file (areas.bak keeps the old one unless
; BACKUPAREAS is No), and comments do not survive that.

FileArea "DEMO.NEWS"
{
  ; ---- required ----
  ; The area's group: links with this group may see it and subscribe to it.
  GROUP "DEMO"
  ; A link that receives the area's files (one line each, up to 50), its address written as
  ; in its LINK block of links.ctl.
  LINK 2:5020/10
  LINK 2:5020/20

  ; ---- optional ----
  ; Default none. The area's directory, created by a run when missing; its letter case
  ; follows DIRCASE. Without PATH, or with PATH "", the area is a passthrough area: its
  ; files only pass through PASSTHROUGHOUTBOUNDDIR on their way to the links.
  PATH "/ftn/files/demo.news"
  ; Default "no description for this area". Shown in reports and lists, and written into the
  ; TICs sent on.
  DESCRIPTION "News of the demo network"
  ; Default the main ADDRESS. The station's address in this area.
  AKA 2:5020/1
  ; Default none. A link whose files for this area are refused (one line each, up to 50); as
  ; a LINK it still receives them.
  READONLY 2:5020/20
  ; Default 0. The least link SECURITY to subscribe and to receive files; 0: no test.
  READSECURITY 0
  ; Default 0. The least link SECURITY to send files into the area; 0: no test.
  WRITESECURITY 0
  ; Default No. Yes: once a received file is filed, the Replaces line of its TIC (a file mask)
  ; removes the older files of PATH that it matches, ignoring case, each with an 'F' log line,
  ; and their entries in DESCFILE. Never the new file, the DESCFILE, the area's AUTOHATCH
  ; hatch list, a hidden file, a directory, a symbolic link or anything outside PATH; a mask
  ; with "/", "\" or ".." and one that matches more than REPLACELIMIT (QUVIX.CTL) files remove
  ; nothing ('!' line). Ignored in a passthrough area.
  REPLACE No
}

; A passthrough area: no PATH (QUVIX.CTL must then set PASSTHROUGHOUTBOUNDDIR).
FileArea "DEMO.PASS"
{
  GROUP "DEMO"
  LINK 2:5020/10
  LINK 2:5020/20
}
