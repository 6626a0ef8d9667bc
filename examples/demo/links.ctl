; links.ctl of the demo station: three links.
; See examples/reference/links.ctl for every keyword.

; The uplink, reached by the mailer through the BinkleyTerm-style outbound (out/).
; Its files for areas that do not exist yet create them under areas/. The areas
; it offers (uplink-offers.txt) are what AVAIL lists; a "+" for one of them is
; passed on to its robot.
Link 2:5020/10
{
  Aka              2:5020/1
  Group            "DEMO"
  Password         "UPLINK"
  OutboundMode     BSO
  BSOFlavour       Normal
  AutoCreate       Yes
  AutoCreateGroup  "DEMO"
  Path             "{STATION}/areas/"
  ForwardRequests  Yes
  ForwardFechoList "uplink-offers.txt"
  ForwardRobot     "FileFix"
  ForwardPassword  "UPFIX"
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
