// The view's side of background work: queuing thumbnails, metadata writes and image signatures,
// and taking the workers' results back into the library.
#include "main/BaseView.h"

#include "Library/Utils/Pict.h"

void TFormBaseView::CheckForRemovedSharedFiles() {}

void TFormBaseView::AddParseWorkToBackgroundList(bool, const QString&) {}

void TFormBaseView::OnNewThumbnail(TPict*) {}

void TFormBaseView::PicWasDeleted(const QString&) {}

void TFormBaseView::HandleNewPics(std::vector<std::unique_ptr<TPict>>&) {}

void TFormBaseView::HandleRemovedPics(const std::vector<TPict*>&) {}

void TFormBaseView::HandleChangedPics(const std::vector<TPict*>&) {}

TPict* TFormBaseView::AttemptToLocateDupPicByCRC(const QString&) { return nullptr; }

void TFormBaseView::OnGenerated(TPict&) {}

void TFormBaseView::OnFinishTasks(bool) {}

void TFormBaseView::FinishedTasks(bool) {}

void TFormBaseView::GetThumbnail(TPict*) {}
