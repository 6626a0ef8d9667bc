A; areas.ctl of the demo station. The toss appends a block here for every area
; that a link creates (DEMO.ART in the sample inbound).
; See examples/reference/areas.ctl for every keyword.

FileArea "DEMO.NEWS"
{
  Description "News of the demo network"
  Path        "/station/areas/demo.news"
  Group       "DEMO"
  Link        2:5020/10
  Link        2:5020/20
  Link        2:5020/1.5
}

FileArea "DEMO.TOOLS"
{
  Description "Small tools"
  Path        "/station/areas/demo.tools"
  Group       "DEMO"
  Link        2:5020/10
  Link        2:5020/20
}
