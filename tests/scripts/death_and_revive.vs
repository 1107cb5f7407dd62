# A normal run from the menu: a crash at height 150, a revive, a second crash higher
# up (the price has doubled), a restart from the bottom, and leaving for the menu.
set isTutorial false
frames 2
call PlayNormalGame
call PlayNormalGame
expect started true
set revives 3
frames 30
expect lost false

# The first crash, as the balloon reports a solid contact, with the camera at 150.
move Camera 0 150
call GameOver true
expect lost true
expect-shown deadCanvas true
expect-text result "You lost with score:\n150"
expect-pref bscore 150
expect revives 5
expect-text revivePriceText 1
expect-shown reviveButton true
expect-shown reviveLocked false
expect-shown openCheckpointInfoButton true
frames 30
expect-shown getRevivesCanvas true
call CloseGetRevivesCanvas

# Revive: the run goes on from the crash, see-through and not solid for two seconds.
call Revive
expect lost false
expect started true
expect revives 4
expect revivePrice 2
expect-pref revv 4
expect-shown deadCanvas false
frames 150

# The second crash, further up: the price is 2 now; a new best without a new hundred.
move Camera 0 180
call GameOver true
expect-text revivePriceText 2
expect-shown reviveButton true
expect-text result "You lost with score:\n180"
expect-pref bscore 180
expect revives 4

# Restart from the bottom at the first price.
call ClickRestartLevel
expect started true
expect lost false
expect revivePrice 1
expect bestScore 180
expect-shown deadCanvas false
expect-shown newHighScore false
frames 60
expect lost false

# Leaving through the pause panel records the run and opens the menu.
call PauseLevel
expect-shown escCanvas true
call LeaveLevel
expect-shown menuCanvas true
expect-shown gameUICanvas false
expect-shown deadCanvas false
expect lost true
expect-shown revivesText true
