# A scene reload (signing out) while the full-screen video plays: the new scene shows no
# video, and the old one's reward is not paid into the progress that was just erased.
frames 2
call ConfirmPolicy
set isTutorial false
call OpenShop
seconds 3
call ShowRewardAd
frames 2
expect-shown AdVideoCanvas true
call DisableGPG
frames 2
expect-shown AdVideoCanvas false
expect revives 0
seconds 40
expect-shown AdVideoCanvas false
expect-shown getRevivesCanvas false
expect revives 0
