#pragma once
// Shows a memo's vertical scroll bar only when its text needs one: the text plus one blank,
// wrapped to the memo's width as the memo wraps it, taller than the memo. The memo's selection
// stays as it was.
class QPlainTextEdit;

void FitMemoScrollBars(QPlainTextEdit& memo);

// Fits the memo's scroll bar now and again after every change of its text and of its size.
void KeepMemoScrollBarsFitted(QPlainTextEdit& memo);
