// The cloud saved game: one conversation with it at a time, which opens it, reads it,
// merges it into the store and commits the merged progress when the cloud lacks any of
// it; the sign-in's read that ends in the local load; the quit that waits for a save in
// flight; and deleting the saved game when the store reports tampering.
//
// Every service callback only resolves a shared result; a routine owned by the manager
// waits for it and runs the next step. An answer that arrives after the scene was
// rebuilt therefore finds no routine and touches nothing of the old scene.
#include <algorithm>
#include <string>
#include <utility>

#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "ui/game_texts.h"

namespace {

using eng::RequestStatus;
using eng::SavedGameHandle;

struct Opened {
  RequestStatus status;
  SavedGameHandle game;
};
struct Read {
  RequestStatus status;
  std::string data;
};

// A request the service has not answered after this much real time counts as failed, so
// that a save never keeps the waiting overlay (and the back key) for ever.
constexpr double kGiveUpSeconds = 10;
// A failed read is tried again at a save asked for no sooner than this, doubling with
// every failure in a row up to the last figure.
constexpr double kFirstRetrySeconds = 5;
constexpr double kLongestRetrySeconds = 300;
// Commits another device overtook that one conversation reads and merges again for.
constexpr int kMostConflicts = 3;
// Quitting waits this long (real time) for a save in flight.
constexpr double kQuitWaitsSeconds = 3;

// Opens the saved game from the local cache or the network; `forDelete` picks the
// version with the longest play time, otherwise the most recently saved one.
eng::Pending<Opened> Open(eng::GameServices& services, const std::string& filename, bool forDelete) {
  eng::Pending<Opened> opened;
  services.OpenSavedGame(filename, forDelete, [opened](RequestStatus st, SavedGameHandle h) mutable {
    opened.resolve({st, std::move(h)});
  });
  return opened;
}

eng::Pending<Read> ReadData(eng::GameServices& services, const SavedGameHandle& game) {
  eng::Pending<Read> read;
  services.ReadSavedGame(game, [read](RequestStatus st, std::string bytes) mutable {
    read.resolve({st, std::move(bytes)});
  });
  return read;
}

eng::Pending<RequestStatus> Commit(GameManagerScr* gm, eng::GameServices& services, const SavedGameHandle& game,
                                   const std::string& record) {
  eng::Platform& platform = gm->platform();
  const std::string description =
      "Saved game at " + (platform.device ? platform.device->localDateTime() : std::string());
  eng::Pending<RequestStatus> written;
  services.CommitSavedGame(game, gm->PlayedTime(), description, record,
                           [written](RequestStatus st) mutable { written.resolve(st); });
  return written;
}

bool SignedIn(GameManagerScr* gm) {
  eng::GameServices* services = gm->platform().services;
  return services && services->signedIn();
}

// The conversation. `load`: a sign-in's read, which ends in LoadLocal whatever happens.
eng::Routine CloudSync(GameManagerScr* gm, bool load) {
  gm->cloudSyncRunning = true;
  eng::PreferenceStore& store = gm->prefs();
  auto now = [gm] { return gm->scene().time().realtime; };
  auto pendingLoad = [gm] { return std::exchange(gm->cloudLoadAsked, false); };
  bool loadOwed = load;
  int conflicts = 0;
  bool reached = false;  // the cloud holds what the store held at the last round
  bool refused = false;  // the service answered that this device is signed out
  for (;;) {
    gm->cloudSaveAsked = false;
    eng::GameServices* services = gm->platform().services;
    if (!SignedIn(gm)) break;
    // A read that failed lately is not tried again before its back-off has passed; the
    // progress stays in the store, marked for the cloud.
    if (!loadOwed && now() < gm->cloudRetryAt) break;
    gm->cloudReadPending = true;
    bool ok = false;
    SavedGameHandle game;
    std::string cloudBytes;
    {
      eng::Pending<Opened> opened = Open(*services, gm->SAVE_NAME, false);
      const double giveUpAt = now() + kGiveUpSeconds;
      while (!opened.ready() && now() < giveUpAt) co_await eng::NextFrame();
      refused = refused || (opened.ready() && opened.value().status == RequestStatus::AuthError);
      if (opened.ready() && opened.value().status == RequestStatus::Success && SignedIn(gm)) {
        game = opened.value().game;
        eng::Pending<Read> read = ReadData(*services, game);
        const double readGiveUpAt = now() + kGiveUpSeconds;
        while (!read.ready() && now() < readGiveUpAt) co_await eng::NextFrame();
        refused = refused || (read.ready() && read.value().status == RequestStatus::AuthError);
        if (read.ready() && read.value().status == RequestStatus::Success) {
          ok = true;
          cloudBytes = read.value().data;
        }
      }
    }
    gm->cloudReadPending = false;
    reached = ok;
    if (!ok) {
      // Nothing is written; the next save asked for tries again after the back-off.
      ++gm->cloudReadFailures;
      double wait = kFirstRetrySeconds;
      for (int i = 1; i < gm->cloudReadFailures && wait < kLongestRetrySeconds; ++i) wait *= 2;
      gm->cloudRetryAt = now() + std::min(wait, kLongestRetrySeconds);
      break;
    }
    gm->cloudReadFailures = 0;
    gm->cloudRetryAt = 0;
    bool behind = gm->MergeCloudRecord(cloudBytes);
    // What the game services used before these ones (the local folder) still hold joins
    // the same merge, until a commit has carried it over.
    const std::string earlier = services->EarlierSavedGame(gm->SAVE_NAME);
    if (!earlier.empty()) {
      gm->MergeCloudRecord(earlier);
      behind = gm->GameDataToString() != cloudBytes;
    }
    gm->cloudMerged = true;
    if (loadOwed || pendingLoad()) {
      loadOwed = false;
      gm->LoadLocal();
    }
    // Written when the cloud lacks something, or progress saved earlier never got there.
    // The record holds every save asked for so far.
    gm->cloudSaveAsked = false;
    const std::string record = gm->GameDataToString();
    if ((behind || store.GetBool(gm->CLOUD_PENDING_KEY)) && record != cloudBytes) {
      if (!SignedIn(gm)) break;
      gm->cloudCommitInFlight = true;
      eng::Pending<RequestStatus> written = Commit(gm, *services, game, record);
      const double giveUpAt = now() + kGiveUpSeconds;
      while (!written.ready() && now() < giveUpAt) co_await eng::NextFrame();
      gm->cloudCommitInFlight = false;
      reached = written.ready() && written.value() == RequestStatus::Success;
      refused = refused || (written.ready() && written.value() == RequestStatus::AuthError);
      // Another device committed between this read and this commit: read its record,
      // merge and commit again (a few times; past them the flag carries it on).
      if (written.ready() && written.value() == RequestStatus::Conflict && ++conflicts <= kMostConflicts) {
        gm->cloudSaveAsked = true;
        continue;
      }
      if (reached && !earlier.empty()) services->EarlierSavedGameCarried(gm->SAVE_NAME);
      // Saves asked for meanwhile are not in this record: the flag stays for them.
      if (written.ready() && written.value() == RequestStatus::Success && !gm->cloudSaveAsked)
        store.DeleteKey(gm->CLOUD_PENDING_KEY);
    } else {
      if (!earlier.empty() && record == cloudBytes) services->EarlierSavedGameCarried(gm->SAVE_NAME);
      if (!gm->cloudSaveAsked && store.HasKey(gm->CLOUD_PENDING_KEY))
        store.DeleteKey(gm->CLOUD_PENDING_KEY);  // the cloud holds it all already
    }
    if (!gm->cloudSaveAsked) break;
  }
  gm->cloudReadPending = false;
  if (loadOwed || pendingLoad()) gm->LoadLocal();
  gm->cloudSyncRunning = false;
  gm->isSaving = false;
  gm->ReleaseWaitingOverlay(GameManagerScr::WaitFor::CloudSave, true);
  const bool fromButton = std::exchange(gm->cloudSaveFromButton, false);
  // The progress stays in the store, marked for the cloud of the next sign-in.
  if (refused && !SignedIn(gm) && gm->logged) gm->OnServiceSignedOut();
  else if (fromButton) gm->ShowNotice(GameTexts::Get(reached ? "notice.cloudSaved" : "notice.cloudNotReached"));
}

}  // namespace

// ---- reading and writing ----

void GameManagerScr::OpenSavedGameForRead(const std::string& /*filename*/) {
  if (!platform_.services) {
    LoadLocal();
    return;
  }
  // A conversation already under way merges again for this answer, then loads.
  if (cloudSyncRunning) {
    cloudLoadAsked = true;
    cloudSaveAsked = true;
    return;
  }
  StartRoutine(CloudSync(this, true));
}

void GameManagerScr::OpenSavedGameForWrite(const std::string& /*filename*/) {
  if (cloudSyncRunning) {
    cloudSaveAsked = true;
    return;
  }
  StartRoutine(CloudSync(this, false));
}

double GameManagerScr::PlayedTime() { return platform_.playedInEarlierScenes + scene().time().time; }

// ---- quitting ----

bool GameManagerScr::CloudSaveInFlight() {
  return cloudSyncRunning && (cloudCommitInFlight || prefs().GetBool(CLOUD_PENDING_KEY));
}

eng::Routine GameManagerScr::QuitAfterCloudSave() {
  cloudQuitWaited = true;
  Show(noTouchPanel, true);
  const double giveUpAt = scene().time().realtime + kQuitWaitsSeconds;
  while (CloudSaveInFlight() && scene().time().realtime < giveUpAt) co_await eng::NextFrame();
  // A save that did not finish is still marked in the store for the next run.
  if (platform_.device) platform_.device->Quit();
}

// ---- deleting ----

void GameManagerScr::DeleteGameData(const std::string& filename) {
  cloudDeleteDone = false;
  eng::GameServices* services = platform_.services;
  if (!services) {
    cloudDeleteDone = true;
    return;
  }
  StartRoutine([](GameManagerScr* gm, eng::GameServices* services, std::string name) -> eng::Routine {
    // Signed out, but the service remembers the account: sign in for the delete.
    if (!services->signedIn() && services->remembersSignIn()) {
      eng::Pending<bool> answer;
      services->SignIn([answer](bool ok) mutable { answer.resolve(ok); });
      co_await answer;
    }
    const Opened result = co_await Open(*services, name, true);
    gm->DeleteSavedGame(result.status, result.game);
  }(this, services, filename));
}

void GameManagerScr::DeleteSavedGame(eng::RequestStatus status, const eng::SavedGameHandle& game) {
  eng::GameServices* services = platform_.services;
  if (status == eng::RequestStatus::Success) services->DeleteSavedGame(game);
  services->SignOut();
  logged = false;
  cloudDeleteDone = true;
}
