#pragma once
// Joins the print shop to the main window: the Shop and Gift Items menus, View Shopping Cart,
// Place Order..., Refresh Product Prices, the cart of each loaded library and the views' "add
// the selection to the cart".
class TFormMainFrm;

void LinkShopCommands(TFormMainFrm& frm);
