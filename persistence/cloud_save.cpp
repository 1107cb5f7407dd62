// The cloud saved game: the read flow that merges the record at the first start after
// consent, the write flow behind the waiting overlay, and deleting the saved game when
// the store reports tampering.
//
// Every service callback only resolves a shared result; a routine owned by the manager
// waits for it and runs the next step. An answer that arrives after the scene was
// rebuilt therefore finds no routine and touches nothing of the old scene.
#include <string>
#include <utility>

#include "core/game_manager.h"
#include "platform/engine/scene.h"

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

using OpenedStep = void (GameManagerScr::*)(RequestStatus, const SavedGameHandle&);

// Opens the saved game from the local cache or the network; `forDelete` picks the
// version with the longest play time, otherwise the most recently saved one.
eng::Pending<Opened> Open(eng::GameServices& services, const std::string& filename, bool forDelete) {
  eng::Pending<Opened> opened;
  services.OpenSavedGame(filename, forDelete, [opened](RequestStatus st, SavedGameHandle h) mutable {
    opened.resolve({st, std::move(h)});
  });
  return opened;
}

eng::Routine AfterOpen(GameManagerScr* gm, eng::Pending<Opened> opened, OpenedStep next) {
  const Opened o = co_await opened;
  (gm->*next)(o.status, o.game);
}

eng::Routine AfterRead(GameManagerScr* gm, eng::Pending<Read> read) {
  const Read r = co_await read;
  gm->OnSavedGameDataRead(r.status, r.data);
}

eng::Routine AfterCommit(GameManagerScr* gm, eng::Pending<RequestStatus> written, SavedGameHandle game) {
  const RequestStatus status = co_await written;
  gm->OnSavedGameWritten(status, game);
}

// A save asked for while the cloud record is still being read waits for the merge, so
// that it never writes the device's old progress over a better record. A read that
// never answers gives up the save after this much real time.
constexpr double kSaveWaitsForReadSeconds = 10;

eng::Routine WriteWhenReadIsDone(GameManagerScr* gm, std::string filename) {
  const double giveUpAt = gm->scene().time().realtime + kSaveWaitsForReadSeconds;
  while (gm->cloudReadPending) {
    if (gm->scene().time().realtime >= giveUpAt) {
      gm->OnSavedGameOpenedForWrite(RequestStatus::Timeout, SavedGameHandle{});
      co_return;
    }
    co_await eng::NextFrame();
  }
  eng::GameServices* services = gm->platform().services;
  if (!services || !services->signedIn()) {
    gm->OnSavedGameOpenedForWrite(RequestStatus::AuthError, SavedGameHandle{});
    co_return;
  }
  const Opened o = co_await Open(*services, filename, false);
  gm->OnSavedGameOpenedForWrite(o.status, o.game);
}

}  // namespace

// ---- reading ----

void GameManagerScr::OpenSavedGameForRead(const std::string& filename) {
  eng::GameServices* services = platform_.services;
  if (!services) {
    LoadLocal();
    return;
  }
  cloudReadPending = true;
  StartRoutine(AfterOpen(this, Open(*services, filename, false), &GameManagerScr::OnSavedGameOpenedForRead));
}

void GameManagerScr::OnSavedGameOpenedForRead(eng::RequestStatus status, const eng::SavedGameHandle& game) {
  if (status == eng::RequestStatus::Success) {
    LoadGameData(game);
    return;
  }
  cloudReadPending = false;
  LoadLocal();
}

void GameManagerScr::LoadGameData(const eng::SavedGameHandle& game) {
  eng::Pending<Read> read;
  platform_.services->ReadSavedGame(game, [read](eng::RequestStatus st, std::string bytes) mutable {
    read.resolve({st, std::move(bytes)});
  });
  StartRoutine(AfterRead(this, read));
}

void GameManagerScr::OnSavedGameDataRead(eng::RequestStatus status, const std::string& data) {
  cloudReadPending = false;
  if (status == eng::RequestStatus::Success) {
    StringToGameData(data);  // ends with LoadLocal, whether or not the record won
    return;
  }
  LoadLocal();
}

// ---- writing ----

void GameManagerScr::OpenSavedGameForWrite(const std::string& filename) {
  StartRoutine(WriteWhenReadIsDone(this, filename));
}

void GameManagerScr::OnSavedGameOpenedForWrite(eng::RequestStatus status, const eng::SavedGameHandle& game) {
  if (status != eng::RequestStatus::Success) {
    // Nothing written, nothing retried.
    Show(afkCanvas, false);
    isSaving = false;
    return;
  }
  SaveGame(game, GameDataToString(), PlayedTime());
}

void GameManagerScr::SaveGame(const eng::SavedGameHandle& game, const std::string& savedData, double totalPlaytime) {
  const std::string description =
      "Saved game at " + (platform_.device ? platform_.device->localDateTime() : std::string());
  eng::Pending<eng::RequestStatus> written;
  platform_.services->CommitSavedGame(game, totalPlaytime, description, savedData,
                                      [written](eng::RequestStatus st) mutable { written.resolve(st); });
  StartRoutine(AfterCommit(this, written, game));
}

void GameManagerScr::OnSavedGameWritten(eng::RequestStatus /*status*/, const eng::SavedGameHandle& /*game*/) {
  // A failed commit is not told apart from a good one.
  Show(afkCanvas, false);
  isSaving = false;
}

double GameManagerScr::PlayedTime() { return platform_.playedInEarlierScenes + scene().time().time; }

// ---- deleting ----

void GameManagerScr::DeleteGameData(const std::string& filename) {
  cloudDeleteDone = false;
  eng::GameServices* services = platform_.services;
  if (!services) {
    cloudDeleteDone = true;
    return;
  }
  StartRoutine(AfterOpen(this, Open(*services, filename, true), &GameManagerScr::DeleteSavedGame));
}

void GameManagerScr::DeleteSavedGame(eng::RequestStatus status, const eng::SavedGameHandle& game) {
  eng::GameServices* services = platform_.services;
  if (status == eng::RequestStatus::Success) services->DeleteSavedGame(game);
  services->SignOut();
  logged = false;
  cloudDeleteDone = true;
}
