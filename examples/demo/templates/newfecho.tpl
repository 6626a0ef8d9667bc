; New-echo report: the head once, the body once per area created, the tail once.
 New file echoes at @STATION
 ------------------------------------------------------------------------
<begin>
 @A: @D (created by a file from @F)
<end>
 ------------------------------------------------------------------------
 Subscribe through your uplink's robot.
