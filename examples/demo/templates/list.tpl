; %LIST: the head once, the body once per area of the link's groups (@S is the mark:
; * connected, r read-only, w connected while paused, x not connected), the tail once.
 File echoes of @STATION for @LINK:
<begin>
 @S@@@@@@@@@@@@@@@A @D
<end>
 * connected, x not connected, r read-only, w paused
