; %QUERY: the areas the link is connected to.
 You, @LINK, are connected to:
<begin>
 @S@@@@@@@@@@@@@@@A @D
<end>
