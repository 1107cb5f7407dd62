# A script with a mistake on line 3: nothing may run.
frames 1
pointer down 10
