EVENT "NODELIST.ZIP"
{
DELETE "EVENT"
DELETE "missing.flg"
}
