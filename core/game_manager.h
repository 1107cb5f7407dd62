// GameManagerScr: the one behaviour that owns all game state and every handler.
// Declared here once, with its fields grouped as the game's data model groups them;
// its operations are defined in the folder of the subsystem they belong to:
//   core/        start-up, frame loop and flight, phases and score
//   course/      endless and campaign placement, storms, sliding blocks
//   run/         modes and run start, death and revival, build phase, back key
//   progress/    revives and checkpoints, highscores
//   persistence/ preference loaders, sign-in flow
//   ui/          language, settings and consent
//   appearance/  colours, background and guidance-line options
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/camera.h"
#include "platform/engine/math.h"
#include "platform/engine/picture.h"
#include "platform/engine/routine.h"
#include "platform/platform.h"
#include "platform/protected.h"
#include "platform/random.h"
#include "platform/ui/widgets.h"
#include "core/run_listener.h"

class MovingBlockScr;
namespace leaderboard {
class ReplayOutbox;
}
namespace eng {
class RemoteGameServices;
}

class GameManagerScr : public eng::Behaviour, public eng::AdListener {
 public:
  using PFloat = eng::Protected<float>;
  using PInt = eng::Protected<int>;
  using PBool = eng::Protected<bool>;

  explicit GameManagerScr(eng::Platform& platform);

  // ---- 1. Flight, speed and course tunables ----
  PFloat speed = 5;
  PFloat speed2 = 16;
  PFloat increase = 2.68f;
  PFloat startIncrease = 2.68f;
  PFloat levelSpeed = 0.00006f;
  float windSpeed = 6;
  float balloonLineAddition = 6.68f;
  PFloat nextPhaseScore = 400;
  PInt phase = 1;
  PInt maxObstacleId = 35;
  PInt maxObstacleStormId = 105;
  std::vector<int> movingObstaclesIds;  // scene
  std::vector<MovingBlockScr*> mBlocks;
  PFloat mapSize = 3.01f;

  // ---- 2. Configuration strings (build-time settings) ----
  std::string privacyPolicyUrl;
  std::string termsOfServiceUrl;
  std::string domainUrl;
  std::string gameId;
  std::string rewardedAdId = "rewardedVideo";

  // ---- 3. Scene nodes of the play field ----
  eng::Node* camTransform = nullptr;
  eng::Node* balloonTransform = nullptr;
  eng::Node* wallsTransform = nullptr;
  eng::Node* balloonLineTransform = nullptr;
  eng::Node* balloonExtraHolderTransform = nullptr;  // creation
  eng::Node* balloonExtraTransform = nullptr;
  eng::Camera* cam = nullptr;  // creation
  eng::Node* stormEntrance = nullptr;
  eng::Node* stormExit = nullptr;
  std::vector<eng::Node*> blocksPool;  // creation, indexed by block id
  eng::Node* pickupRev = nullptr;      // creation
  eng::Node* selectedBlock = nullptr;
  eng::Node* stormVisual3 = nullptr;
  eng::Node* stormVisual4 = nullptr;
  eng::Picture* stormExitImg = nullptr;
  std::vector<eng::Node*> rainDrops;  // creation
  eng::Picture* playerSprite = nullptr;    // creation
  eng::Picture* playerLnSprite = nullptr;  // creation

  // ---- 4. Start positions (creation) ----
  eng::Vec2 managerStartPos, playerStartPos, wallsStartPos;
  eng::Vec3 camStartPos;

  // ---- 5. Run flags ----
  PBool started = false;
  PBool lost = false;
  PBool normalGameMode = false;
  PBool campaignMode = true;
  PBool isControlsInverted = false;
  PBool isTouchControls = false;
  PBool isTutorial = false;
  bool leftWind = false;
  bool rightWind = false;
  PBool buildPhase = false;
  PBool tookRevives = false;
  PBool canTakeRev = false;
  bool newRecord = false;
  PBool canCamMove = true;
  PBool inStorm = false;
  PBool canStorm = false;
  bool finished = false;

  // ---- 6. Counters, progress and working values ----
  int lastBlock = 0;
  int lastBlock2 = 0;
  PInt revives = 0;
  PInt revivePrice = 1;
  PInt start = 0;
  PInt start2 = 0;
  PInt plays = 0;
  eng::Random r{0};  // creation: seeded from the clock (or --seed)
  int startWidth = 1;
  int startHeight = 1;
  PInt redeemed = 0;
  int resQuality = 1;
  PInt bestScore = 0;
  PInt bestScore2 = 0;
  PInt currentlvl = 1;
  eng::Vec2 acceleration{0, 0};
  float touchAccel = 0;
  float lastEsc = 0;
  eng::Vec2 camPosAdd{0, 0};
  eng::Vec2 stormStartPos{0, 0};
  // The storm's two sky fades while they run (0 once stopped or never started).
  eng::RoutineHandle stormSkyFade1 = 0, stormSkyFade2 = 0;
  int currentRainDrop = 0;
  int maxRainDrop = 30;

  // ---- 7. Customization values ----
  PBool gotHelpLine = false;
  PBool helpLineEnabled = false;
  PBool gotBlackBG = false;
  PBool isBlackBG = false;
  PBool gotCustomBG = false;
  PBool isCustomBG = false;
  std::vector<eng::Color> bgColors;           // scene
  eng::Color blackColor{0, 0, 0, 1};          // scene
  eng::Color customColor{0.5f, 0.5f, 0.5f, 1};  // scene
  PBool gotColorChanger = false;
  PFloat rValue = 1, gValue = 1, bValue = 1;
  PFloat rValue2 = 1, gValue2 = 1, bValue2 = 1;
  PFloat bg_rValue = 1, bg_gValue = 1, bg_bValue = 1;
  bool changedColor = false;
  bool changedBgColor = false;
  // creation: the balloon's and its string's own colours, which the tint multiplies.
  eng::Color playerSpriteColor{1, 1, 1, 1};
  eng::Color playerLnSpriteColor{1, 1, 1, 1};

  // ---- 8. Sound ----
  eng::SoundPlayer* audioSource = nullptr;   // creation: effects
  eng::SoundPlayer* audioSource2 = nullptr;  // creation: music
  const eng::SoundClip* dieSound = nullptr;
  const eng::SoundClip* clickSound = nullptr;
  const eng::SoundClip* pickupSound = nullptr;
  const eng::SoundClip* musicClip = nullptr;
  float musicVolume = 50;
  float soundVolume = 50;

  // ---- 9. Services, dialogs and text entry ----
  bool justAcceptedPolicy = false;
  bool canShowAd = true;
  std::string lNick;
  // The server refused the remembered nickname: the panel says so when it next opens.
  bool nickRefused = false;
  bool openingQuitGameCanvas = false;
  PBool logged = false;
  PBool isSaving = false;
  bool loginFromBtn = false;
  std::string secretcode;
  // Cloud save bookkeeping (persistence/cloud_save.cpp). Nothing is committed to the
  // saved game before this scene has read and merged it; a failed read is tried again at
  // the next save asked for, once its back-off has passed.
  bool cloudMerged = false;       // the saved game was read and merged in this scene
  bool cloudReadPending = false;  // a read of the saved game is on its way
  bool cloudSyncRunning = false;  // the one conversation with the saved game is under way
  bool cloudSaveAsked = false;    // a save was asked for that the running one has not yet read
  bool cloudLoadAsked = false;    // a sign-in answer waits for the merge, then loads
  bool cloudCommitInFlight = false;
  bool cloudQuitWaited = false;   // the quit has given the cloud save its wait already
  int cloudReadFailures = 0;
  double cloudRetryAt = 0;        // real time before which a failed read is not retried
  // The tamper reaction's delete and sign-out are done; the reaction has begun.
  bool cloudDeleteDone = false;
  bool tamperReactionStarted = false;
  // Held by this scene's sign-in requests: an answer arriving once it is gone (after a
  // log-out or a scene reload) signs the account out again instead of in.
  std::shared_ptr<int> signInTicket = std::make_shared<int>(0);
  // Who keeps the shared waiting overlay up; it hides when the last of them is done.
  enum class WaitFor { Consent, ScoreCheck, Submission, CloudSave, Count };
  int waitingHolds[static_cast<int>(WaitFor::Count)] = {};
  // The linking screen's delete button was pressed once and waits for the second press.
  bool deleteAccountArmed = false;
  // The linking screen waits for the server's answer; its buttons wait with it.
  bool linkBusy = false;
  // The other devices on the device list's rows, by row (id 0: a row with no button).
  struct LinkRow {
    std::int64_t id = 0;
    std::string name;
  };
  std::vector<LinkRow> linkRows;

  // ---- 10. User-interface references (scene unless noted) ----
  // Labels that take their text from the localized table.
  eng::Label *leaveText = nullptr, *restartText = nullptr, *reviveText = nullptr, *reviveText2 = nullptr,
             *leaveText2 = nullptr, *pausedText = nullptr, *continueText = nullptr, *newHighScoreText = nullptr,
             *soundsText = nullptr, *musicText = nullptr, *qualityText = nullptr, *settingsText = nullptr,
             *continueBuildPhaseText = nullptr, *buildPhaseInfoText = nullptr, *confirmGetRevivesText = nullptr,
             *invertControlsText = nullptr, *touchControlsText = nullptr, *yesText = nullptr, *noText = nullptr,
             *yesText3 = nullptr, *noText3 = nullptr, *quitGameText = nullptr, *logoutButtonText = nullptr,
             *saveButtonText2 = nullptr, *logoutButtonText2 = nullptr, *loginButtonText2 = nullptr,
             *submitText1 = nullptr, *enterNickText = nullptr, *enterNickText2 = nullptr, *noNetText = nullptr,
             *waitText1 = nullptr, *waitText2 = nullptr, *buyText = nullptr, *buyText2 = nullptr,
             *buyText3 = nullptr, *buyText4 = nullptr, *buyText5 = nullptr, *checkpointInfoText = nullptr,
             *yesText2 = nullptr, *noText2 = nullptr, *gpgWarningText = nullptr, *shopItemNameText = nullptr;
  // Labels filled with numbers or messages.
  eng::Label* scoreText = nullptr;
  eng::Label* scoreToBeatText = nullptr;  // creation: the label on scoreText's first child
  eng::Label* menuHighscoreText = nullptr;
  eng::Label* getRevivesText = nullptr;
  eng::Label* revivesText = nullptr;
  eng::Label* revivePriceText = nullptr;
  eng::RichLabel* leaderboardText = nullptr;
  eng::Label* leaderboardErrorText = nullptr;
  eng::Label* debugText = nullptr;
  // The short notice that answers an action nothing else answers (ui/notice.cpp).
  eng::Label* noticeText = nullptr;
  int noticeSerial = 0;  // the newest notice; an older one's timer leaves it alone
  // The player pressed Save, or signed in from the game-services menu: the outcome is
  // told in a notice when it is known.
  bool cloudSaveFromButton = false;
  bool signInFromMenu = false;
  // Panels that are shown and hidden (nodes; "showing" is active in the hierarchy).
  eng::Node *gameUICanvas = nullptr, *menuCanvas = nullptr, *deadCanvas = nullptr, *escCanvas = nullptr,
            *selectLanguageCanvas = nullptr, *settingsCanvas = nullptr, *confirmPolicyCanvas = nullptr,
            *buildPhaseCanvas = nullptr, *tutorialUI = nullptr, *secCanvas = nullptr, *getRevivesCanvas = nullptr,
            *testCanvas = nullptr, *leaderboardButton = nullptr, *leaderboardCanvas = nullptr, *afkCanvas = nullptr,
            *gpgMoreButton = nullptr, *gpgWarningPanel2 = nullptr, *noTouchPanel = nullptr, *gpgMenuPanel = nullptr,
            *warningGPGLogin = nullptr, *quitGameCanvas = nullptr, *enterNickPanel = nullptr,
            *customizationCanvas = nullptr, *buyCustomPanel = nullptr, *shopCanvas = nullptr,
            *buyHelpLnPanel = nullptr, *helpLnSettingsPanel = nullptr, *buyBlackBgPanel = nullptr,
            *blackBgSettingsPanel = nullptr, *buyCustomBgPanel = nullptr, *customBgSettingsPanel = nullptr,
            *openCheckpointInfoButton = nullptr, *checkpointPanel = nullptr, *lvlProgressBarBG = nullptr,
            *achievementsPanel = nullptr;
  // Images.
  eng::Image* lvlProgressBar = nullptr;   // creation: third child of lvlProgressBarBG
  eng::Image* lvlProgressBar2 = nullptr;  // creation: first child of lvlProgressBarBG
  eng::Image* languageBtnImg = nullptr;
  std::string flag_en = "flag_en", flag_lt = "flag_lt", flag_de = "flag_de", flag_ru = "flag_ru";
  eng::Image *balloonPreview = nullptr, *linePreview = nullptr, *bgPreview = nullptr;
  // Buttons and their layout.
  eng::Node* adButton = nullptr;
  eng::Node *normalPlayBtn = nullptr, *notNormalPlayBtn = nullptr, *campaignPlayBtn = nullptr;
  float playBtnXpos = 150;
  float normalPlayBtnYpos = -150;
  float playBtnYoffset = -180;
  eng::Node *helpLineBtn = nullptr, *customizationBtn = nullptr, *customBgBtn = nullptr, *blackBgBtn = nullptr;
  float shopBtnXpos = 150;
  float normalShopBtnYpos = 0;  // scene
  float shopBtnYoffset = 60;
  bool shopOnHelpLine = true, shopOnCustomization = false, shopOnCustomBG = false, shopOnBlackBG = false;
  // Sliders and toggles.
  eng::Slider *rSlider = nullptr, *gSlider = nullptr, *bSlider = nullptr, *rSlider2 = nullptr,
              *gSlider2 = nullptr, *bSlider2 = nullptr, *bg_rSlider = nullptr, *bg_gSlider = nullptr,
              *bg_bSlider = nullptr;
  eng::Toggle *helpLnSwitch = nullptr, *blackBgSwitch = nullptr, *customBgSwitch = nullptr;

  // ---- The daily course (run/daily.cpp) ----
  // "YYYY-MM-DD" while a run of that UTC day's daily course is under way (normal mode
  // from height 0 on the day's seed, no revives, no checkpoint), else "". Set by the
  // daily button and at each restart, cleared when the run is left for the menu.
  std::string dailyDay;
  bool DailyRun() const { return !dailyDay.empty(); }
  // The UTC day now ("YYYY-MM-DD"); tests replace the clock here.
  std::function<std::string()> todayHook;
  std::string TodayUtc() const;
  // A daily run draws its course from streams of its own, so it is one course for
  // everyone whatever they steer: the sections and storm entrances in order from one
  // stream, each storm's sections from a stream begun at its entrance, and each chance
  // of a revive pickup from the height it is drawn at. (The other modes keep draw(),
  // uniform() and pick(), so their replays play as they always did.)
  eng::Random dailyCourse{0}, dailyStorm{0}, dailyPickup{0};
  std::uint64_t dailySeed = 0;
  int dailyLast = 0, dailyLast2 = 0;  // the last two ordinary sections (a storm between them is not counted)
  void SeedDailyCourse(std::uint64_t seed);
  void BeginDailyStorm(float entranceY);
  void BeginDailyPickupChance(float pointY);
  int CourseDraw(int a, int b) { return DailyRun() ? dailyCourse.Range(a, b) : Draw(a, b); }
  float CourseUniform(float a, float b) { return DailyRun() ? dailyCourse.Range(a, b) : Uniform(a, b); }
  int StormDraw(int a, int b) { return DailyRun() ? dailyStorm.Range(a, b) : Draw(a, b); }
  int PickupDraw(int a, int b) { return DailyRun() ? dailyPickup.Range(a, b) : Draw(a, b); }
  int PickupPick(int a, int b) { return DailyRun() ? dailyPickup.Range(a, b) : Pick(a, b); }
  float PickupUniform(float a, float b) { return DailyRun() ? dailyPickup.Range(a, b) : Uniform(a, b); }
  // The start height the run's course counts from: 0 in the campaign and a daily run.
  int RunStartHeight() const;
  // The daily button: starts a daily run at once (it has no selection step).
  void PlayDailyGame();
  // The player's best of today's daily course ("dbest" of the day "dday"; 0 on a new day).
  int DailyBest();
  // A daily run ended at `score`: a new best of the day is stored and offered to the day's board.
  void SaveDailyBest(int score, bool showUI);
  // The menu's daily button label: the day's course and the player's best of it.
  void ShowDailyButton();
  eng::Label* dailyButtonText = nullptr;  // the label of the menu's daily button
  eng::Node* dailyBoardButton = nullptr;  // its board's button (shown while there is a network)

  // ---- Verified boards: run tickets and replays for the verifier (leaderboard/verified_replays.cpp) ----
  // Where replays wait to be sent (set by the app; null: none is sent).
  leaderboard::ReplayOutbox* replayOutbox = nullptr;
  // The server's ticket for the next run, fetched ahead ("" while none is at hand).
  std::string runTicket;
  bool runTicketFetching = false;
  bool replaysSending = false;
  // Fetches a ticket unless one is held or on its way (the menu shows, a run started).
  void FetchRunTicket();
  // The held ticket for a run starting now (of `day`'s UTC day for a daily run, else it
  // is dropped); "" when none fits. A new one is fetched at once.
  std::string TakeRunTicket(const std::string& day);
  // A finished run's replay file: kept to be sent when it proves the stored best of its
  // board (looked at once the run's end has stored its best) and carries a ticket.
  void OfferRunReplay(std::string bytes);
  // The same at once, for a run cut off as the game goes (no frame is left to wait):
  // a best it proves waits in the outbox for the next start. True when it was kept.
  bool KeepRunReplay(const std::string& bytes);
  // Sends what waits, quietly, one after another (at start, a board view, a new replay).
  void SendWaitingReplays();
  // A new best of the day: asks the day's board whether it enters (the waiting overlay
  // and the nickname panel as for any best); it is then sent only as its replay.
  void SendDailyBestToBoard();
  // The daily button's board: today's daily board (Board.php, verified entries marked)
  // under yesterday's winner (GetDailyWinner.php), in the leaderboard panel.
  void ShowDailyBoard();
  void MarkDailyBoardPanel(const std::string& day);

  // ---- Leaderboard client and nickname (leaderboard/) ----
  // creation: assets/banned_words.txt, one lower-case word a line
  std::vector<std::string> bannedWords;

  // ---- 11. Shared static field ----
  static inline const std::string SAVE_NAME = "vaylo_data";
  // Store key (boolean): progress was saved that has not reached the cloud yet; the next
  // merge, in this run or a later one, writes it.
  static inline const std::string CLOUD_PENDING_KEY = "cloudPending";

  // ================= operations =================
  // Engine life cycle (core/startup.cpp, core/frame.cpp).
  void Awake() override;        // start positions, pools, camera zoom, settings
  void Start() override;        // ads, then consent, sign-in or the local load
  void Update() override;       // back key, course, phases, climb and steering
  void FixedUpdate() override;  // tilt and the tutorial hint

  // course/pools.cpp: every pooled object made once, then parked.
  void PreLoad();
  // core/startup.cpp
  void UpdateScreenRatio();
  void LoadRes();
  void OnCheatingDetected();
  // Quits once the cloud copy is deleted and the player signed out, or after 2 s.
  eng::Routine QuitAfterCloudDelete();
  // core/frame.cpp
  void GetAcceleration2();
  void GetAcceleration();
  // core/phase.cpp
  void PhaseCheck();
  eng::Routine ChangeBackgroundColor();
  void UpdateScoreText();
  eng::Color PhaseColor() const;  // the phase colour rule for the current phase

  // course/endless.cpp
  void AddBlock();
  void AddRain();
  // course/campaign.cpp
  void AddBlockCampaign();
  void FinishCampaignLevel();
  // course/storm.cpp
  void EnterStorm();
  eng::Routine StartStorm();
  void AddStormBlock();
  void StartEndStorm();
  void EndStorm();
  eng::Routine ChangeBackgroundColorStorm1();
  eng::Routine ChangeBackgroundColorStorm2();
  // course/moving_obstacles.cpp
  void DisableMovingObstacles();
  void EnableMovingObstacles();

  // run/modes.cpp
  void PlayNormalGame();
  void PlayNotNormalGame();
  void PlayCampaignMode();
  void StartGame();
  void ResetPositions();
  void OpenMenuCanvas();
  void CloseGameUICanvas();
  // The in-run score display of the mode: the campaign's progress bar (emptied, with the
  // score label cleared) or, in the endless modes, the score label alone.
  void ShowRunProgress();
  // run/death.cpp
  void GameOver(bool playSound);
  void PlayDeathSound();
  eng::Routine PlayDieAnimation();
  void Revive();
  void EnableBalloonCollider();
  void RestartLevel(bool playSound, bool important);
  void ClickRestartLevel();
  void LeaveLevel();
  void PauseLevel();
  void ContinueLevel();
  // run/build_phase.cpp
  void BuildPhaseDragStep();
  void EndBuildPhase();
  void LoadBlocks();
  void EndTutorial();
  void ResetTutorial();
  void EnableTouch();
  // run/back.cpp
  void Back();
  eng::Routine OpenQuitGameCanvas();
  eng::Routine EnableQuitGameCanvasButtons();
  void CloseQuitGameCanvas();
  void QuitGame();
  void CancelQuitGame();

  // progress/revives.cpp
  void TakeRevive();
  void UpdateRevivesText();
  void OpenRevivesText();
  void CloseRevivesText();
  int CheckpointCost() const;
  void OpenCheckpointInfo();
  void BuyCheckpoint();
  void CloseCheckpointInfo();
  void CloseGetRevivesCanvas();
  void ShowRewardNotice(int amount);
  // ui/notice.cpp: shows `text` for a few seconds over whatever is open, taking no input.
  void ShowNotice(const std::string& text);
  void HideNotice();
  // The notice for a price the player cannot pay.
  void NoticeCannotAfford(int price);
  // progress/rewarded_video.cpp
  void ShowRewardAd();
  void OnAdReady(const std::string& placement) override;
  void OnAdFinished(const std::string& placement, Result result) override;
  void OnAdError(const std::string& message) override;
  void OnAdStarted(const std::string& placement) override;
  // progress/hidden_panel.cpp
  void SecretButton1();
  void SecretButton2();
  void SecretButton3();
  // The hidden panel's close control (the back key hides it too).
  void CloseSecCanvas();
  void OpenTestCanvas();
  void CloseTestCanvas();
  void TestBtn1();
  void TestBtn2();
  void TestBtn3();
  void TestBtn4();
  void TestBtn5();
  // progress/highscores.cpp
  void SaveNewHighscore(int score, bool showUI);
  void SendHighscoreToLeaderboard();
  void LoadBestScore();
  void ShowLeaderboard();
  void OpenAchievements();
  void CloseAchievements();

  // leaderboard/board_requests.cpp: view, score check and submission of each board
  eng::Routine GetLeaderboard();
  eng::Routine GetLeaderboard2();
  eng::Routine GetLeaderboard0();
  eng::Routine CheckLowScore();
  eng::Routine CheckLowScore2();
  eng::Routine CheckLowScore0();
  eng::Routine SetScore();
  eng::Routine SetScore2();
  eng::Routine SetScore0();
  void CloseLeaderboard();
  // leaderboard/nickname.cpp
  void OpenSelectNickPanel();
  void EnterLeaderboardNick(eng::TextField& field);
  void SubmitScoreToLeaderboard();
  void CloseSelectNickPanel();
  // The server refused `sent` for the name itself: forgets it, so the next qualifying
  // best asks for another.
  void ForgetRefusedNick(const std::string& sent);
  // The board's value compared and submitted: "bscore", "bscore2" or "clvl" minus 1.
  enum class Board { Normal, Rain, Campaign };
  Board CurrentBoard() const;
  int BoardValue(Board board) const;
  // leaderboard/board_panel.cpp: the panel's board tabs and the player's own row.
  void ShowBoardTab(int board);
  void MarkBoardPanel(Board board);
  int boardViewSerial = 0;  // the newest view: only it writes the list
  // A best whose check or submission failed stays marked in the store ("unsent",
  // "unsent2", "unsent0") and is sent again, once per try, at the next start and the
  // next board view, until the server has it.
  void MarkUnsent(Board board, bool unsent);
  void RetryUnsentBests();
  int unsentRetrying = 0;  // a bit per board with a retry under way

  // persistence/loaders.cpp
  void LoadSettings();
  void LoadLocal();
  void LoadData();
  void SaveData();
  void DeleteData();
  // persistence/sign_in.cpp
  void EnableGPG();
  eng::Routine ConnectTimer();
  void OnConnectionResponse(bool authenticated);
  // The service ended the session itself (this computer's key was revoked, the account
  // deleted elsewhere): the game signs out too, keeps its progress, and says so.
  void OnServiceSignedOut();
  void LoginToGPG();
  void CloseWarningGPG();
  // Whether the store holds anything a sign-in from the settings panel would erase.
  bool HasLocalProgress();
  // persistence/cloud_record.cpp
  std::string GameDataToString();
  // Merges a record read from the cloud (see persistence/cloud_merge.h), then LoadLocal.
  void StringToGameData(const std::string& bdata);
  // The merge alone, into the store and the running game; true when the record lacks
  // something the merged progress has (it is then written back).
  bool MergeCloudRecord(const std::string& bdata);
  // persistence/cloud_save.cpp
  // The sign-in's read: merge, LoadLocal, and the write-back the merge calls for.
  void OpenSavedGameForRead(const std::string& filename);
  // A save: read and merge (when this scene has not yet, or again when the cloud may
  // have moved on), then commit.
  void OpenSavedGameForWrite(const std::string& filename);
  void DeleteGameData(const std::string& filename);
  void DeleteSavedGame(eng::RequestStatus status, const eng::SavedGameHandle& game);
  // A save asked for is still on its way to the cloud (quitting waits for it).
  bool CloudSaveInFlight();
  // Quits once the cloud save in flight is done, or after 3 s of real time.
  eng::Routine QuitAfterCloudSave();
  // persistence/waiting_overlay.cpp
  void HoldWaitingOverlay(WaitFor who);
  // One hold of `who` ends (every hold of it with `all`); the last one hides the overlay.
  void ReleaseWaitingOverlay(WaitFor who, bool all = false);
  // Engine time since the process started, in seconds (scene reloads included).
  double PlayedTime();
  // persistence/services_menu.cpp
  // The menu's logout and save buttons while signed in, its login button otherwise.
  void ShowGPGmenuButtons();
  void OpenGPGmenu();
  void CloseGPGmenu();
  void SaveGPGdata();
  void OpenDisableGPGmenu();
  void CloseDisableGPGmenu();
  void DisableGPG();
  // core/link_screen.cpp
  void OpenLinkPanel();
  void CloseLinkPanel();
  void ShowLinkCode();
  void LinkWithEnteredCode();
  // The first press asks again; the second deletes the account and its saved games.
  void DeleteServerAccount();
  // The account's devices in the screen's message; signing out every device but this one.
  void ListServerDevices();
  void SignOutOtherDevices();
  // Signs out the device on the list's row `arg` (a row number), then lists again.
  void RevokeListedDevice(const eng::HandlerArg& arg);
  // The device list on its rows, each other device with its own sign-out button, and a
  // note under them; `devices` empty hides the rows.
  void ShowDeviceRows(const std::vector<LinkRow>& devices, std::size_t more, const std::string& note);
  // The server's game services for a linking request (signed in, when `needSignIn`), the
  // screen then waiting for the answer; null, with the message saying why, when there
  // are none or a request is out already.
  eng::RemoteGameServices* LinkingServices(bool needSignIn);

  // ui/language.cpp
  void LoadLanguage();
  void SelectLanguage(const std::string& lang);
  void OpenLanguageSelection();
  void CloseLanguageSelection();
  // ui/settings.cpp
  void OpenSettings();
  void CloseSettings();
  void ChangeSoundVolume(eng::Slider& slider);
  void ChangeMusicVolume(eng::Slider& slider);
  void ChangeQuality(eng::Slider& slider);
  void SwitchInvertedControls();
  void SwitchTouchControls();
  // Comfort: the "reduce motion" switch, stored under our own key "reduceMotion"; the
  // desktop renderer reads the switch itself.
  void SwitchReduceMotion();
  PBool reduceMotion = false;
  void ConfirmPolicy();
  void OpenPrivacyPolicy();
  void OpenTermsOfService();
  void PlayClickSound();

  // appearance/shop_carousel.cpp
  void OpenShop();
  void CloseShop();
  void OpenHelpLineMenu();
  void OpenBlackBGMenu();
  void OpenCustomBGMenu();
  // The shop panels' titles in the current language (from LoadLanguage).
  void LoadShopTitles();
  void UpdateShopItemStatus();
  // appearance/colour_option.cpp
  void LoadCustomization();
  void ChangeR();
  void ChangeG();
  void ChangeB();
  void ChangeR2();
  void ChangeG2();
  void ChangeB2();
  void ChangeColor();
  void ApplyColors();
  void UpdateColors();
  void OpenCustomization();
  void CloseCustomization();
  void BuyCustomization();
  void OpenBuyCustomization();
  void CloseBuyCustomization();
  // appearance/background_options.cpp
  void LoadCustomBG();
  void BG_ChangeR();
  void BG_ChangeG();
  void BG_ChangeB();
  void CloseCustomBG();
  void ChangeBgColor();
  void ApplyBgColors();
  void UpdateBgColors();
  void LoadCustomBackgroundOptions();
  void LoadBlackBackgroundOptions();
  void BuyBlackBG();
  void BuyCustomBG();
  void SwitchBlackBG();
  void SwitchCustomBG();
  // The close controls of the black background's panels (click, then hide).
  void CloseBuyBlackBG();
  void CloseBlackBGSettings();
  void CloseBuyCustomBG();
  // appearance/guidance_line.cpp
  void LoadHelpLine();
  void BuyHelpLine();
  void SwitchHelpLine();
  void CloseBuyHelpLine();
  void CloseHelpLineSettings();

  // ---- wiring (core/bindings.cpp) ----
  // Names of the handlers buttons and scripts call, bound to this manager.
  void RegisterHandlers(eng::HandlerTable& table);
  eng::Platform& platform() { return platform_; }
  // The balloon's solid collider (the capsule on balloonTransform).
  void SetBalloonColliderEnabled(bool on);
  // Platform random draws: uniform(a, b) and pick(a, b).
  float Uniform(float a, float b) { return uniformHook ? uniformHook(a, b) : platform_.random->Range(a, b); }
  int Pick(int a, int b) { return pickHook ? pickHook(a, b) : platform_.random->Range(a, b); }
  // The manager's own draw(a, b) from r.
  int Draw(int a, int b) { return drawHook ? drawHook(a, b) : r.Range(a, b); }
  // Tests replace single draws here; empty in the game.
  std::function<int(int, int)> drawHook, pickHook;
  std::function<float(float, float)> uniformHook;
  // Showing: active in the hierarchy; null counts as hidden.
  static bool Showing(const eng::Node* n) { return n && n->activeInHierarchy(); }
  static void Show(eng::Node* n, bool on) {
    if (n) n->setActive(on);
  }
  static void SetText(eng::Label* l, const std::string& s) {
    if (l) l->text = s;
  }
  eng::PreferenceStore& prefs() { return *platform_.prefs; }
  // Told when runs start and end (the replay recorder, or a player); null: nobody.
  RunListener* runListener = nullptr;
  // The replay buttons: "watch best" on the menu and the death screen, the controls of
  // the watch panel (argument "pause", "0.5", "1", "2", "4" or "leave") and the ghost's
  // setting toggle (stored as "ghost", on unless switched off). Set by the app.
  std::function<void()> onWatchBest;
  std::function<void(const eng::HandlerArg&)> onWatchControl;
  void SwitchGhost(const eng::HandlerArg& toggle);

 private:
  // leaderboard/board_requests.cpp: the three routines, once for every board.
  eng::Routine ViewBoard(std::string script);
  eng::Routine CheckBoard(std::string script, Board board);
  eng::Routine SubmitBoard(std::string script, Board board);
  eng::Routine RetryUnsent(Board board);
  eng::Routine FetchRunTicketRoutine();
  eng::Routine FetchRunTicketAfterStartUp();
  eng::Routine ConsiderRunReplay(std::string bytes);
  eng::Routine SendReplaysRoutine();
  // After SubmitReplay.php's answer (`queued <id>`): asks ReplayStatus.php a few times
  // with growing waits and tells the player the server's verdict once it has one, or at
  // once for `unverifiable <id>` (never over a run in flight).
  eng::Routine FollowReplay(std::string answer);
  eng::Routine CheckDailyBoard(std::string day, int score);
  eng::Routine ViewDailyBoard(std::string day);
  eng::Pending<eng::HttpResult> BoardRequest(const std::string& script, const std::vector<eng::FormField>* form);
  // Clears the view's status line, or puts a failed view's error in it (true then).
  bool ShowViewFailure(const eng::HttpResult& r);
  // progress/rewarded_video.cpp: the 60-second rest of the video button (scaled time),
  // started by a video watched to the end.
  eng::Routine ResetAd();
  eng::Routine HideNoticeLater(int serial);

  eng::Platform& platform_;
};
