// Exports a few of the card readers' and the smart-card library's entry
// points, so a test can bind them without any reader installed.
extern "C" {
int SCardWriteDisplay() { return 0; }
int SCardGetKey() { return 0; }
int SCard2WBPReadData() { return 0; }
int SCardEstablishContext() { return 0; }
}
