; links.ctl of the demo station: three links.
; See examples/reference/links.ctl for every keyword.

; The uplink, reached by the mailer through the BinkleyTerm-style outbound (out/).
; Its files for areas that do not exist yet create them under areas/.
Link 2:5020/10
{
  Aka             2:5020/1
  Group           "DEMO"
  Password        "UPLINK"
  OutboundMode    BSO
  BSOFlavour      Normal
  AutoCreate      Yes
  AutoCreateGroup "DEMO"
  Path            "{STATION}/areas/"
}

; A downlink that collects its files from a T-Mail file box (short name).
Link 2:5020/20
{
  Aka          2:5020/1
  Group        "DEMO"
  Password     "DOWNLINK"
  OutboundMode Box
  BoxFlavour   Direct
}

; A point of this node, with a long-named hold box. Once its files have waited
; 14 days, OLDCHECK deletes them and sets the point passive.
Link 2:5020/1.5
{
  Aka                2:5020/1
  Group              "DEMO"
  Password           "POINT"
  OutboundMode       LBox
  BoxFlavour         Hold
  OldCheckDays       14
  OldCheckSetPassive Yes
}
