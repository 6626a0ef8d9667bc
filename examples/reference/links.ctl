; links.ctl: the reference of the link file.
;
; Every keyword that quvix accepts, with its default and its meaning. The file holds one LINK
; block per link (up to 500), read in order; where quvix looks a link up by address, the first
; block whose address equals it (ignoring case) is the one. A working station is in
; examples/demo/.
;
; Lines follow the rules of QUVIX.CTL (see its reference): keywords in any case, comment lines
; beginning with ";" or "//" (never after a value), values as word, "text", Yes/No or number.
; Outside a block only LINK lines are allowed; anything else, or a line in a block that no
; keyword takes, is a fatal error naming the file and the line. "{" must begin a later line of
; its own (within 21 lines). quvix rewrites this file when the manager or the idle-link check
; changes a link (links.bak keeps the old one unless BACKUPLINKS is No), and comments do not
; survive that.
;
; The address after LINK is compared as text with the From line of TICs and with the link
; lists of areas.ctl: write it the way they do, zone:net/node, with .point only for a point.

Link 2:5020/10
{
  ; ---- required ----
  ; The station's address toward this link: From and Origin of the TICs sent to it.
  AKA 2:5020/1
  ; An area group the link may see and subscribe to (one line each, up to 50).
  GROUP "DEMO"

  ; ---- password and security ----
  ; Default empty. The password of its TICs and of its manager requests.
  PASSWORD "secret"
  ; Default 0. Compared with an area's READSECURITY (to receive and to subscribe) and
  ; WRITESECURITY (to send into it); 0 on either side means no test.
  SECURITY 0
  ; Default Yes. Test the CRC-32 of the files it sends.
  TESTCRC32 Yes
  ; Default No. Its file replaces a file of the same name and CRC in the area instead of
  ; counting as a dupe.
  OVERWRITEFILES No
  ; Default Active. Active or Passive: a passive link receives no files.
  STATUS Active

  ; ---- delivery ----
  ; Default LBox. Box: T-Mail file box with a short name (010V8001.00) under BOXOUTBOUNDDIR;
  ; LBox: file box with a long name (1.1000.1.0); BSO: flow files in BINKOUTBOUNDDIR.
  OUTBOUNDMODE BSO
  ; Default Direct. Box and LBox: Direct, or Hold (the box name ends in H).
  BOXFLAVOUR Direct
  ; Default Direct. BSO: Normal (.flo), Direct (.dlo), Hold (.hlo), Crash (.clo) or
  ; Immediate (.ilo).
  BSOFLAVOUR Normal
  ; Default No. Yes: the TICs it is sent carry, after File (the name the file travels under),
  ; an LFile line with the file's long name. htick 1.9 refuses a TIC with any keyword it does
  ; not know, LFile among them, unless its link for us has FileFixFSC87Subset set: leave it
  ; No for such a peer.
  LFILE No

  ; ---- areas the link creates ----
  ; Default No. Its TICs for an unknown area create the area.
  AUTOCREATE Yes
  ; Default none; required with AUTOCREATE Yes. The group of the areas it creates.
  AUTOCREATEGROUP "DEMO"
  ; Default none; required with AUTOCREATE Yes. The directory under which they are created,
  ; one directory per tag; created when the file is read.
  PATH "/ftn/files/"
  ; Default 0. READSECURITY of the areas it creates.
  DEFAULTREADSECURITY 0
  ; Default 0. WRITESECURITY of the areas it creates.
  DEFAULTWRITESECURITY 0

  ; ---- requests for areas the station does not carry ----
  ; Default No. Forward them to this link's robot; the next three are then required.
  ForwardRequests No
  ; Default none. The list of the areas this link carries: the first word of each line
  ; (not empty, not beginning with ";") is a tag; a relative name is taken from HOMEDIR. A
  ; "+TAG" request for an area the station lacks goes to the first such link that lists it,
  ; waits in waiting.req and is subscribed when the link's first TIC creates the area.
  FORWARDFECHOLIST "/ftn/uplink.lst"
  ; Default "AllFix". The name of the link's robot.
  FORWARDRobot "AllFix"
  ; Default none. The password for the link's robot.
  FORWARDPassword "secret"

  ; ---- idle-link check (OLDCHECK) ----
  ; Default 0, no check. Days files may wait in the link's box.
  OLDCHECKDAYS 0
  ; Default No. Set the link passive when its files waited too long.
  OLDCHECKSETPASSIVE No
  ; Default No. Prepare a warning for the link; needs OLDCHECKTEMPLATE.
  OLDCHECKSENDMESSAGE No
  ; Default none. The warning's template, a file in TEMPLATEDIR.
  OLDCHECKTEMPLATE "oldcheck.tpl"
}

; The least a link needs.
Link 2:5020/20
{
  AKA 2:5020/1
  GROUP "DEMO"
  PASSWORD "other"
}
