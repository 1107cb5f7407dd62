# The back key during the full-screen video reaches nothing behind it: the shop stays
# open, no quit dialog opens, the game does not quit; after the video it works again.
frames 2
call ConfirmPolicy
set isTutorial false
call OpenShop
expect-shown shopCanvas true
seconds 3
call ShowRewardAd
frames 2
expect-shown AdVideoCanvas true
back
frames 2
back
frames 2
back
frames 2
expect-shown AdVideoCanvas true
expect-shown shopCanvas true
expect-shown quitGameCanvas false
until expect-shown AdVideoCanvas false within 60
call CloseGetRevivesCanvas
back
frames 2
expect-shown shopCanvas false
