; The area list of the demo station, for `quvix EXPORT templates/arealist.tpl`.
; The header: where the list goes (relative to the station) and how. Every line
; of the block loses its leading blanks and is printed once per area.
;   Mode Rewrite  writes the whole list anew every time
;   Mode Append   adds only the areas the file does not name yet
ExportFile "reports/arealist.txt"
Mode       Rewrite
<Begin>
@@@@@@@@@@@@@@@@@@@@@AREATAG @@@@@@@@@AREAGROUP @AREADESC
- path @AREAPATH, sent from @AREAAKA
<End>
Lines after <End> are not read.
