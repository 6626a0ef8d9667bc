; New-files report: the head and the tail are printed once per area, the body
; once per file. A field is a macro with extra "@" before it: it takes as many
; columns as it is wide (@S is right-aligned); a plain macro takes what it needs.
; A @D field prints every line of a description, the others blank below it.

 Area @AREA: @DESC
 ------------------------------------------------------------------------
<begin>
 @@@@@@@@@@@@F @@@@@@@S @@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@D
<end>
 ------------------------------------------------------------------------
 @NUMB file(s), @SIZE bytes in this area; @FNUMB file(s), @FSIZE bytes in all
