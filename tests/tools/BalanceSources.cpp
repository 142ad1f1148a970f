// The suite links the game's libraries only, so the balance tool's own
// sources are compiled into it here.
#include "../../tools/balance/BalancePass.cpp"
#include "../../tools/balance/BalanceReport.cpp"
