/*
 * Restores the shared Util fields by hand; the values repeat the initialisers in the struct, so a
 * changed default must be changed in both places.
 */
#include "game/core/util.h"

void Util::resetForTests() {
    song_id_trial.reset();
    song_name_trial.reset();
    rdActiveObject = 0;
    countShowInterstitial = 0;
    timeShowInterstitial = 0;
    sceneLoad = 2;
    checkEnableSync = false;
    checkLeft = 0;
    checkLeftDrop = 0;
    countSkin = 5;
    currency = 0;
    Original_Coin = 100;
    VideoAds_Coin = 100;
    itemCharShow.clear();
    dataNotification.reset();
    showShopCharacter = false;
}
