// Date and time fields that take typed digits. Qt refuses a digit typed at
// the end of a part that is already full ("00|" of the minutes), which is
// where a click into a field usually leaves the cursor: a click therefore
// selects the part under the mouse (day, month, hours, …), and the digits
// typed next replace it.
#ifndef MIRABAR_BASE_UI_TYPED_DATES_H
#define MIRABAR_BASE_UI_TYPED_DATES_H

class QDateTimeEdit;

void SelectPartOnClick(QDateTimeEdit* edit);

#endif
