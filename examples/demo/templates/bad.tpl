; The answer to a request with a wrong password (the subject must be the link's password).
 Your request to the robot of @STATION was not carried out: wrong password.
