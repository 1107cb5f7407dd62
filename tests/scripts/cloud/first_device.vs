# The first installation on a shared game-services account: consent and sign-in, a new
# best in normal mode, and the cloud save that follows it.
frames 2
press acceptButton
seconds 1
expect logged true
expect-pref plays 2

set isTutorial false
call PlayNormalGame
call PlayNormalGame
expect started true
frames 30
move Camera 0 250
call GameOver true
expect-pref bscore 250
expect-pref revv 4
expect-shown afkCanvas true
# The save opens and commits (0.2 s each on the local services); the leaderboard's score
# check holds the overlay too, until the development server's address answers or refuses
# in wall time (the first request loads libcurl).
seconds 1
until expect-shown afkCanvas false within 10
