// The linking screen of the game-services menu: shows a one-time code for another
// computer, joins the account of a code typed here, lists the account's devices and
// signs the others out, or deletes the account. Only the server's game services
// can link; with the local folder the screen says so.
#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "platform/remote/remote_game_services.h"
#include "ui/game_texts.h"

namespace {

eng::Label* LinkMessage(eng::Scene& scene) {
  eng::Node* n = scene.Find("linkMessage");
  return n ? n->getComponent<eng::Label>() : nullptr;
}

// The answer arrives through the service's Poll; the routine shows it unless the
// screen's scene is gone by then (then the routine is gone with it).
eng::Routine ShowWhenDone(eng::Label* label, eng::Pending<std::string> text) {
  const std::string t = co_await text;
  if (label) label->text = t;
}

// The server's game services when they are signed in; otherwise the screen's message says
// why nothing can be done (the local folder cannot link; the player must sign in first).
eng::RemoteGameServices* SignedInRemote(eng::GameServices* services, eng::Label* message) {
  auto* remote = dynamic_cast<eng::RemoteGameServices*>(services);
  if (remote && remote->signedIn()) return remote;
  GameManagerScr::SetText(message, GameTexts::Get(!remote ? "accounts.localOnly" : "accounts.signInFirst"));
  return nullptr;
}

}  // namespace

void GameManagerScr::OpenLinkPanel() {
  PlayClickSound();
  deleteAccountArmed = false;
  if (eng::Node* panel = scene().Find("LinkCanvas")) Show(panel, true);
  auto* remote = dynamic_cast<eng::RemoteGameServices*>(platform_.services);
  SetText(LinkMessage(scene()), GameTexts::Get(!remote                 ? "accounts.localOnly"
                                               : !remote->signedIn() ? "accounts.signInFirst"
                                                                     : "accounts.linkHint"));
}

void GameManagerScr::CloseLinkPanel() {
  PlayClickSound();
  if (eng::Node* panel = scene().Find("LinkCanvas")) Show(panel, false);
}

void GameManagerScr::ShowLinkCode() {
  PlayClickSound();
  eng::Label* message = LinkMessage(scene());
  eng::RemoteGameServices* remote = SignedInRemote(platform_.services, message);
  if (!remote) return;
  SetText(message, GameTexts::Get("accounts.waiting"));
  eng::Pending<std::string> text;
  remote->ShowLinkCode([text](std::string code) mutable {
    text.resolve(code.empty() ? GameTexts::Get("accounts.failed")
                              : GameTexts::Get("accounts.codeIs") + "\n" + code.substr(0, 4) + "-" + code.substr(4));
  });
  StartRoutine(ShowWhenDone(message, text));
}

void GameManagerScr::LinkWithEnteredCode() {
  PlayClickSound();
  auto* remote = dynamic_cast<eng::RemoteGameServices*>(platform_.services);
  eng::Label* message = LinkMessage(scene());
  if (!remote) {
    SetText(message, GameTexts::Get("accounts.localOnly"));
    return;
  }
  eng::Node* fieldNode = scene().Find("linkCodeField");
  eng::TextField* field = fieldNode ? fieldNode->getComponent<eng::TextField>() : nullptr;
  if (!field || field->text.empty()) return;
  SetText(message, GameTexts::Get("accounts.waiting"));
  eng::Pending<std::string> text;
  remote->EnterLinkCode(field->text, [text](bool ok) mutable {
    text.resolve(GameTexts::Get(ok ? "accounts.linked" : "accounts.failed"));
  });
  field->text.clear();
  StartRoutine(ShowWhenDone(message, text));
}

void GameManagerScr::DeleteServerAccount() {
  PlayClickSound();
  eng::Label* message = LinkMessage(scene());
  eng::RemoteGameServices* remote = SignedInRemote(platform_.services, message);
  if (!remote) return;
  if (!deleteAccountArmed) {
    deleteAccountArmed = true;
    SetText(message, GameTexts::Get("accounts.deleteConfirm"));
    return;
  }
  deleteAccountArmed = false;
  SetText(message, GameTexts::Get("accounts.waiting"));
  eng::Pending<std::string> text;
  // The progress on this computer stays; only the server's copy and the account go.
  remote->DeleteAccount([text](bool ok) mutable { text.resolve(GameTexts::Get(ok ? "accounts.deleted" : "accounts.failed")); });
  logged = false;
  StartRoutine(ShowWhenDone(message, text));
}

void GameManagerScr::ListServerDevices() {
  PlayClickSound();
  eng::Label* message = LinkMessage(scene());
  eng::RemoteGameServices* remote = SignedInRemote(platform_.services, message);
  if (!remote) return;
  SetText(message, GameTexts::Get("accounts.waiting"));
  eng::Pending<std::string> text;
  remote->ListDevices([text](bool ok, std::vector<eng::RemoteGameServices::DeviceInfo> devices) mutable {
    if (!ok) {
      text.resolve(GameTexts::Get("accounts.failed"));
      return;
    }
    std::string lines;
    for (const auto& d : devices)
      lines += (lines.empty() ? "" : "\n") + d.name + (d.current ? " " + GameTexts::Get("accounts.thisDevice") : "");
    text.resolve(lines);
  });
  StartRoutine(ShowWhenDone(message, text));
}

void GameManagerScr::SignOutOtherDevices() {
  PlayClickSound();
  eng::Label* message = LinkMessage(scene());
  eng::RemoteGameServices* remote = SignedInRemote(platform_.services, message);
  if (!remote) return;
  SetText(message, GameTexts::Get("accounts.waiting"));
  eng::Pending<std::string> text;
  remote->ListDevices([remote, text](bool ok, std::vector<eng::RemoteGameServices::DeviceInfo> devices) mutable {
    auto left = std::make_shared<int>(0);
    auto failed = std::make_shared<bool>(!ok);
    for (const auto& d : devices) *left += d.current ? 0 : 1;
    if (!ok || *left == 0) {
      text.resolve(GameTexts::Get(ok ? "accounts.revoked" : "accounts.failed"));
      return;
    }
    for (const auto& d : devices) {
      if (d.current) continue;
      remote->RevokeDevice(d.id, [text, left, failed](bool revoked) mutable {
        *failed = *failed || !revoked;
        if (--*left == 0) text.resolve(GameTexts::Get(*failed ? "accounts.failed" : "accounts.revoked"));
      });
    }
  });
  StartRoutine(ShowWhenDone(message, text));
}
