// The shop panel and its carousel of four items (colours, guidance line, black
// background, custom background): the selected item stands in the centre, its
// neighbours smaller at the sides; pressing the selected item opens it.
#include "appearance/panel_parts.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

using namespace appearance;

namespace {

// Each carousel button has two roles, chosen by its shopOn flag. The first press selects the item:
// it moves to the centre, its neighbours go to the sides and the button two places away is hidden.
// A press on the selected item opens its buy panel, or its settings once owned. A selection clears
// only the flags of direct neighbours, which is enough because one step at a time is possible.
constexpr float kSideScale = 0.8f;

void Place(eng::Node* button, float x, float y, float scale) {
  if (!button) return;
  button->setLocalPosition(eng::Vec3(x, y, 0));
  button->setLocalScale(eng::Vec2(scale, scale));
}

void Centre(GameManagerScr& gm, eng::Node* button) { Place(button, 0, gm.normalShopBtnYpos, 1); }
// Left and Right mirror each other: a shopBtnXpos of 300 gives -300 and 300. Despite its name,
// shopBtnYoffset is used as the y position itself, not added to the centre's.
void Left(GameManagerScr& gm, eng::Node* button) { Place(button, -gm.shopBtnXpos, gm.shopBtnYoffset, kSideScale); }
void Right(GameManagerScr& gm, eng::Node* button) { Place(button, gm.shopBtnXpos, gm.shopBtnYoffset, kSideScale); }

// The label on a panel's child named "title".
eng::Label* TitleOf(eng::Node* panel) {
  if (!panel) return nullptr;
  // Only direct children are searched, and the first one with the name ends the search.
  for (size_t i = 0; i < panel->childCount(); ++i)
    if (eng::Node* c = panel->child(i); c && c->name() == "title") return c->getComponent<eng::Label>();
  return nullptr;
}

// The price on a buy panel: the label of its "price" child's first child.
std::string PriceOf(eng::Node* buyPanel) {
  if (!buyPanel) return "";
  for (eng::Node* c : buyPanel->children())
    if (c->name() == "price" && c->childCount() > 0)
      if (const auto* l = c->child(0)->getComponent<eng::Label>()) return l->text;
  return "";
}

}  // namespace

// Under the selected item's name: owned, or what it costs.
void GameManagerScr::UpdateShopItemStatus() {
  if (!shopCanvas) return;
  eng::Label* status = nullptr;
  for (eng::Node* c : shopCanvas->children())
    if (c->name() == "itemStatus") status = c->getComponent<eng::Label>();
  if (!status) return;
  bool owned = gotHelpLine;
  eng::Node* buy = buyHelpLnPanel;
  if (shopOnCustomization) owned = gotColorChanger, buy = buyCustomPanel;
  else if (shopOnBlackBG) owned = gotBlackBG, buy = buyBlackBgPanel;
  else if (shopOnCustomBG) owned = gotCustomBG, buy = buyCustomBgPanel;
  SetText(status, owned ? GameTexts::Get("shop.owned") : GameTexts::Format("shop.price", {PriceOf(buy)}));
}

void GameManagerScr::OpenShop() {
  PlayClickSound();
  Show(shopCanvas, true);
  UpdateShopItemStatus();
}

void GameManagerScr::CloseShop() {
  PlayClickSound();
  Show(shopCanvas, false);
}

void GameManagerScr::OpenCustomization() {
  PlayClickSound();
  if (shopOnCustomization) {
    if (!gotColorChanger) {
      OpenBuyCustomization();
    } else {
      changedColor = false;
      Show(customizationCanvas, true);
    }
    return;
  }
  shopOnHelpLine = false;
  shopOnCustomization = true;
  Centre(*this, customizationBtn);
  Right(*this, helpLineBtn);
  Show(blackBgBtn, false);
  SetText(shopItemNameText, Strings::String36);
  UpdateShopItemStatus();
}

void GameManagerScr::OpenHelpLineMenu() {
  PlayClickSound();
  if (shopOnHelpLine) {
    if (!gotHelpLine) {
      Show(buyHelpLnPanel, true);
    } else {
      Show(helpLnSettingsPanel, true);
      ShowRevivesLabel(*this, false);
    }
    return;
  }
  shopOnBlackBG = false;
  shopOnHelpLine = true;
  shopOnCustomization = false;
  Centre(*this, helpLineBtn);
  Left(*this, customizationBtn);
  Right(*this, blackBgBtn);
  Show(blackBgBtn, true);
  Show(customizationBtn, true);
  Show(customBgBtn, false);
  SetText(shopItemNameText, Strings::String37);
  UpdateShopItemStatus();
}

void GameManagerScr::OpenBlackBGMenu() {
  PlayClickSound();
  if (shopOnBlackBG) {
    if (!gotBlackBG) {
      Show(buyBlackBgPanel, true);
    } else {
      Show(blackBgSettingsPanel, true);
      ShowRevivesLabel(*this, false);
    }
    return;
  }
  shopOnHelpLine = false;
  shopOnCustomBG = false;
  shopOnBlackBG = true;
  Centre(*this, blackBgBtn);
  Left(*this, helpLineBtn);
  Right(*this, customBgBtn);
  Show(customBgBtn, true);
  Show(helpLineBtn, true);
  Show(customizationBtn, false);
  SetText(shopItemNameText, Strings::String41);
  UpdateShopItemStatus();
}

void GameManagerScr::OpenCustomBGMenu() {
  PlayClickSound();
  if (shopOnCustomBG) {
    Show(gotCustomBG ? customBgSettingsPanel : buyCustomBgPanel, true);
    return;
  }
  shopOnCustomBG = true;
  shopOnBlackBG = false;
  Centre(*this, customBgBtn);
  Left(*this, blackBgBtn);
  Show(helpLineBtn, false);
  SetText(shopItemNameText, Strings::String42);
  UpdateShopItemStatus();
}

void GameManagerScr::LoadShopTitles() {
  // The table holds pointers, so the texts are read at the time of the call; after the strings
  // change, another call refreshes the titles.
  const std::pair<eng::Node*, const std::string*> titles[] = {
      {customizationCanvas, &Strings::String36},   {buyCustomPanel, &Strings::String36},
      {helpLnSettingsPanel, &Strings::String37},   {buyHelpLnPanel, &Strings::String37},
      {blackBgSettingsPanel, &Strings::String41},  {buyBlackBgPanel, &Strings::String41},
      {customBgSettingsPanel, &Strings::String42}, {buyCustomBgPanel, &Strings::String42},
  };
  for (const auto& [panel, text] : titles) SetText(TitleOf(panel), *text);
}
