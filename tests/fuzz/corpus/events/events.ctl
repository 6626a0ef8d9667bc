EVENT "NODELIST.ZIP"
{
  EXECUTE "unzip -o nodelist.zip"
  LOGWRITE "nodelist arrived"
  CREATEFLAG "nodelist.flg"
  CREATEFLAG "EVENT"
}
EVENT "other.zip"
{
EXECUET "typo"
}
; again
EVENT "nodelist.zip"

{
// note
LOGWRITE "third %s %n"
  RENAMETO "nodelist.old"
  DELETE "EVENT"
}
