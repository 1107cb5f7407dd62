// The linking screen of the game-services menu: shows a one-time code for another
// computer, joins the account of a code typed here, lists the account's devices and
// signs out one of the others or all of them, or deletes the account. Only the server's
// game services can link; with the local folder the screen says so.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "platform/remote/remote_game_services.h"
#include "ui/game_texts.h"

namespace {

using LinkFailure = eng::RemoteGameServices::LinkFailure;

// Devices the message lists by name; the rest are counted.
constexpr std::size_t kDevicesListed = 4;

eng::Label* LinkLabel(eng::Scene& scene, const char* name) {
  eng::Node* n = scene.Find(name);
  return n ? n->getComponent<eng::Label>() : nullptr;
}

// What the screen shows once the server answered: the message, the big code line, and
// what the game does about it (run before the texts are shown).
struct LinkAnswer {
  std::string message;
  std::string code;
  std::function<void()> then;
};

// The answer arrives through the service's Poll; the routine shows it unless the
// screen's scene is gone by then (then the routine is gone with it).
eng::Routine ShowWhenDone(GameManagerScr* gm, eng::Pending<LinkAnswer> answer) {
  const LinkAnswer a = co_await answer;
  gm->linkBusy = false;
  if (a.then) a.then();
  GameManagerScr::SetText(LinkLabel(gm->scene(), "linkMessage"), a.message);
  GameManagerScr::SetText(LinkLabel(gm->scene(), "linkCode"), a.code);
}

// The message for a request that did not work, by what the server (or its absence) said.
std::string FailureText(LinkFailure why) {
  switch (why) {
    case LinkFailure::Refused: return GameTexts::Get("accounts.codeRefused");
    case LinkFailure::TooManyTries: return GameTexts::Get("accounts.tooManyTries");
    case LinkFailure::Unreachable: return GameTexts::Get("accounts.unreachable");
    case LinkFailure::SignedOut: return GameTexts::Get("accounts.signedOut");
    default: return GameTexts::Get("accounts.failed");
  }
}

// The hint the screen opens with: what can be done from here.
std::string OpeningText(eng::GameServices* services) {
  auto* remote = dynamic_cast<eng::RemoteGameServices*>(services);
  return GameTexts::Get(!remote ? "accounts.localOnly"
                                : remote->signedIn() ? "accounts.linkHint" : "accounts.signInFirst");
}

}  // namespace

eng::RemoteGameServices* GameManagerScr::LinkingServices(bool needSignIn) {
  auto* remote = dynamic_cast<eng::RemoteGameServices*>(platform_.services);
  eng::Label* message = LinkLabel(scene(), "linkMessage");
  ShowDeviceRows({}, 0, "");
  if (!remote || (needSignIn && !remote->signedIn())) {
    SetText(message, OpeningText(platform_.services));
    return nullptr;
  }
  // One request at a time: a press while one is out waits for its answer.
  if (linkBusy) return nullptr;
  linkBusy = true;
  SetText(message, GameTexts::Get("accounts.waiting"));
  SetText(LinkLabel(scene(), "linkCode"), "");
  return remote;
}

void GameManagerScr::OpenLinkPanel() {
  PlayClickSound();
  deleteAccountArmed = false;
  if (eng::Node* panel = scene().Find("LinkCanvas")) Show(panel, true);
  if (eng::Node* n = scene().Find("linkCodeField"))
    if (auto* field = n->getComponent<eng::TextField>()) field->placeholder = GameTexts::Get("accounts.codePlaceholder");
  if (!linkBusy) {
    ShowDeviceRows({}, 0, "");
    SetText(LinkLabel(scene(), "linkMessage"), OpeningText(platform_.services));
    SetText(LinkLabel(scene(), "linkCode"), "");
  }
}

void GameManagerScr::CloseLinkPanel() {
  PlayClickSound();
  if (eng::Node* panel = scene().Find("LinkCanvas")) Show(panel, false);
}

void GameManagerScr::ShowLinkCode() {
  PlayClickSound();
  deleteAccountArmed = false;
  eng::RemoteGameServices* remote = LinkingServices(true);
  if (!remote) return;
  eng::Pending<LinkAnswer> answer;
  remote->ShowLinkCode([remote, answer](std::string code) mutable {
    if (code.empty()) {
      answer.resolve({FailureText(remote->lastLinkFailure()), "", {}});
      return;
    }
    const int minutes = std::max(1, (remote->linkCodeSeconds() + 59) / 60);
    answer.resolve({GameTexts::Format("accounts.codeShown", {std::to_string(minutes)}),
                    code.substr(0, 4) + "-" + code.substr(4), {}});
  });
  StartRoutine(ShowWhenDone(this, answer));
}

void GameManagerScr::LinkWithEnteredCode() {
  PlayClickSound();
  deleteAccountArmed = false;
  eng::Node* fieldNode = scene().Find("linkCodeField");
  eng::TextField* field = fieldNode ? fieldNode->getComponent<eng::TextField>() : nullptr;
  if (dynamic_cast<eng::RemoteGameServices*>(platform_.services) && !linkBusy && (!field || field->text.empty())) {
    SetText(LinkLabel(scene(), "linkMessage"), GameTexts::Get("accounts.typeCodeFirst"));
    return;
  }
  eng::RemoteGameServices* remote = LinkingServices(false);
  if (!remote || !field) return;
  eng::Pending<LinkAnswer> answer;
  remote->EnterLinkCode(field->text, [this, remote, answer](bool ok) mutable {
    if (!ok) {
      answer.resolve({FailureText(remote->lastLinkFailure()), "", {}});
      return;
    }
    // Signed in to that account from now on: its saved game is read and merged with this
    // computer's progress, and the merge is committed, so neither side loses anything.
    answer.resolve({GameTexts::Get("accounts.linked"), "", [this] {
                      logged = true;
                      prefs().SetBool("gpg", true);
                      if (Showing(gpgMenuPanel)) ShowGPGmenuButtons();
                      SaveData();
                    }});
  });
  field->text.clear();
  StartRoutine(ShowWhenDone(this, answer));
}

void GameManagerScr::DeleteServerAccount() {
  PlayClickSound();
  auto* remote = dynamic_cast<eng::RemoteGameServices*>(platform_.services);
  if (!deleteAccountArmed && remote && remote->signedIn() && !linkBusy) {
    deleteAccountArmed = true;
    SetText(LinkLabel(scene(), "linkMessage"), GameTexts::Get("accounts.deleteConfirm"));
    SetText(LinkLabel(scene(), "linkCode"), "");
    return;
  }
  if (!deleteAccountArmed) {
    LinkingServices(true);  // says why nothing can be done
    return;
  }
  remote = LinkingServices(true);
  if (!remote) return;
  deleteAccountArmed = false;
  eng::Pending<LinkAnswer> answer;
  // The progress on this computer stays; only the server's copy and the account go, and
  // the next start makes no new account by itself.
  remote->DeleteAccount([this, remote, answer](bool ok) mutable {
    if (!ok) {
      answer.resolve({FailureText(remote->lastLinkFailure()), "", {}});
      return;
    }
    answer.resolve({GameTexts::Get("accounts.deleted"), "", [this] {
                      logged = false;
                      if (prefs().HasKey("gpg")) prefs().DeleteKey("gpg");
                      if (Showing(gpgMenuPanel)) ShowGPGmenuButtons();
                    }});
  });
  StartRoutine(ShowWhenDone(this, answer));
}

namespace {

// The rows of a device list as the server answered it: this computer first (with no
// button), then the others as the server lists them, the rest only counted.
struct DeviceList {
  std::vector<GameManagerScr::LinkRow> rows;
  std::size_t more = 0;
};
DeviceList DeviceRows(std::vector<eng::RemoteGameServices::DeviceInfo> devices) {
  std::stable_partition(devices.begin(), devices.end(), [](const auto& d) { return d.current; });
  DeviceList list;
  for (std::size_t i = 0; i < devices.size() && i < kDevicesListed; ++i)
    list.rows.push_back({devices[i].current ? 0 : devices[i].id,
                         devices[i].name + (devices[i].current ? " " + GameTexts::Get("accounts.thisDevice") : "")});
  list.more = devices.size() - list.rows.size();
  return list;
}

}  // namespace

void GameManagerScr::ShowDeviceRows(const std::vector<LinkRow>& devices, std::size_t more, const std::string& note) {
  linkRows = devices;
  eng::Node* group = scene().Find("linkDevices");
  if (!group) return;
  Show(group, !devices.empty());
  for (std::size_t i = 0; i < kDevicesListed; ++i) {
    eng::Node* row = scene().Find("deviceRow" + std::to_string(i));
    if (!row) continue;
    Show(row, i < devices.size());
    if (i >= devices.size()) continue;
    if (eng::Node* name = row->find("deviceName")) SetText(name->getComponent<eng::Label>(), devices[i].name);
    if (eng::Node* button = row->find("revokeDeviceButton" + std::to_string(i))) Show(button, devices[i].id != 0);
  }
  std::string lines = more ? GameTexts::Format("accounts.moreDevices", {std::to_string(more)}) : "";
  if (!note.empty()) lines += (lines.empty() ? "" : "\n") + note;
  SetText(LinkLabel(scene(), "linkDeviceNote"), lines);
}

void GameManagerScr::ListServerDevices() {
  PlayClickSound();
  deleteAccountArmed = false;
  eng::RemoteGameServices* remote = LinkingServices(true);
  if (!remote) return;
  eng::Pending<LinkAnswer> answer;
  remote->ListDevices([this, remote, answer](bool ok, std::vector<eng::RemoteGameServices::DeviceInfo> devices) mutable {
    if (!ok) {
      answer.resolve({FailureText(remote->lastLinkFailure()), "", {}});
      return;
    }
    answer.resolve({"", "", [this, list = DeviceRows(std::move(devices))] { ShowDeviceRows(list.rows, list.more, ""); }});
  });
  StartRoutine(ShowWhenDone(this, answer));
}

void GameManagerScr::RevokeListedDevice(const eng::HandlerArg& arg) {
  PlayClickSound();
  deleteAccountArmed = false;
  const std::string* which = std::get_if<std::string>(&arg);
  if (!which || which->size() != 1 || (*which)[0] < '0' || (*which)[0] > '9') return;
  const auto row = static_cast<std::size_t>((*which)[0] - '0');
  // This computer has no button of its own (it signs out from the cloud menu).
  if (row >= linkRows.size() || linkRows[row].id == 0) return;
  const LinkRow chosen = linkRows[row];
  eng::RemoteGameServices* remote = LinkingServices(true);
  if (!remote) return;
  eng::Pending<LinkAnswer> answer;
  remote->RevokeDevice(chosen.id, [this, remote, answer, chosen](bool revoked) mutable {
    const std::string note =
        GameTexts::Format(revoked ? "accounts.deviceRevoked" : "accounts.deviceNotRevoked", {chosen.name});
    // The list again, so what it shows is what the server keeps now.
    remote->ListDevices([this, remote, answer, note](bool ok, std::vector<eng::RemoteGameServices::DeviceInfo> devices) mutable {
      if (!ok) {
        answer.resolve({note + "\n" + FailureText(remote->lastLinkFailure()), "", {}});
        return;
      }
      DeviceList list = DeviceRows(std::move(devices));
      const std::string message = list.rows.empty() ? note : "";
      answer.resolve({message, "", [this, list, note] { ShowDeviceRows(list.rows, list.more, note); }});
    });
  });
  StartRoutine(ShowWhenDone(this, answer));
}

void GameManagerScr::SignOutOtherDevices() {
  PlayClickSound();
  deleteAccountArmed = false;
  eng::RemoteGameServices* remote = LinkingServices(true);
  if (!remote) return;
  eng::Pending<LinkAnswer> answer;
  remote->ListDevices([remote, answer](bool ok, std::vector<eng::RemoteGameServices::DeviceInfo> devices) mutable {
    auto left = std::make_shared<int>(0);
    auto failed = std::make_shared<bool>(false);
    for (const auto& d : devices) *left += d.current ? 0 : 1;
    if (!ok || *left == 0) {
      answer.resolve({ok ? GameTexts::Get("accounts.noOthers") : FailureText(remote->lastLinkFailure()), "", {}});
      return;
    }
    for (const auto& d : devices) {
      if (d.current) continue;
      remote->RevokeDevice(d.id, [remote, answer, left, failed](bool revoked) mutable {
        *failed = *failed || !revoked;
        if (--*left == 0)
          answer.resolve({*failed ? FailureText(remote->lastLinkFailure()) : GameTexts::Get("accounts.revoked"), "", {}});
      });
    }
  });
  StartRoutine(ShowWhenDone(this, answer));
}
