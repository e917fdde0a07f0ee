// The program's message texts are kept in a string table (base/ui/messages.h)
// and named here, so that the engine, which has no widgets, can name them too.
#ifndef MIRABAR_BASE_MESSAGE_IDS_H
#define MIRABAR_BASE_MESSAGE_IDS_H

// The string table's entries by what they say; the numbers are the table's.
enum MessageId : int {
  kMsgNotDuringUpdate = 100,
  kMsgUpdate = 101,
  kMsgCancel = 102,
  kMsgDeleteListQuestion = 103,
  kMsgReplaceStoredData = 104,
  kMsgDeleteTickerAndData = 105,
  kMsgDataEditorCaption = 106,
  kMsgNoFormatPluginToEdit = 107,
  kMsgCloseOpenEdit = 108,
  kMsgCalcNotInstalled = 109,
  kMsgSaveChanges = 110,
  kMsgStop = 111,
  kMsgPluginNotFound = 112,
  kMsgDownloadStart = 113,
  kMsgRequestForPeriod = 114,
  kMsgCancelDownload = 115,
  kMsgSavingDataFor = 116,
  kMsgSavingData = 117,
  kMsgClose = 118,
  kMsgNoFormatPluginToConvert = 119,
  kMsgChooseSourceFolder = 120,
  kMsgChooseTargetFolder = 121,
  kMsgConvertFieldsMissing = 122,
  kMsgNoSourcePlugin = 123,
  kMsgNoFormatPlugin = 124,
  kMsgAdd = 126,
  kMsgNewListCaption = 127,
  kMsgListPropertiesCaption = 128,
  kMsgSave = 129,
  kMsgChooseDataFolder = 130,
  kMsgDataFolderFirst = 132,
  kMsgFieldsMissing = 133,
  kMsgBadListName = 134,
  kMsgListNameTaken = 135,
  kMsgQuitDuringDownload = 136,
};

#endif
