// The message box in the page: a modal <dialog> over the console, centred,
// with a title bar (the caption and a close mark), the text and one OK
// button that has the focus. It is taken out of the page once dismissed.
//
// Its keys are a Windows message box's: Tab and Shift+Tab keep the focus
// on its buttons (OK alone: the close mark is the mouse's, as on Windows),
// Enter presses the focused button as it goes down and Space as it comes
// up, Esc closes the box. The program goes on the moment a box is
// dismissed, in the same event, so that the next box is up before the
// browser hands over another key: a key typed while one box closes goes to
// the next, and none is lost. A key pressed before the box was up is not
// the box's, whenever the browser hands it over (Chromium may hand over a
// key pressed while the page's script ran once the script is done, when
// the box is up). A click anywhere leaves the focus on OK, as on Windows.
mergeInto(LibraryManager.library, {
  // Since when keys are the boxes' (the page's clock, as an event's
  // timeStamp has it): since the box came, or, for a box that comes as the
  // one before it is dismissed, since that one came.
  $merongKeys: {since: Infinity, following: false},

  merong_message_box__deps: ['$merongText', '$merongKeys'],
  merong_message_box__sig: 'iiiii',
  merong_message_box: function(textPtr, captionPtr, okPtr, closePtr) {
    // This runs again when the program resumes: nothing may happen before
    // handleSleep, which then only hands over what the box returned.
    return Asyncify.handleSleep(function(wakeUp) {
      // The page's box (page.html), filled: the caption and the text read
      // in the code page of a language, and marked with it for a screen
      // reader's voice; the labels in the browser's language.
      var dialog = document.getElementById("box").content.firstElementChild.cloneNode(true);
      var name = dialog.querySelector(".caption"), body = dialog.querySelector(".text");
      var close = dialog.querySelector(".close"), ok = dialog.querySelector(".ok");
      name.textContent = merongText.string(captionPtr);
      body.textContent = merongText.string(textPtr);
      var language = merongText.language().mark;
      if (language) name.lang = body.lang = language;
      close.setAttribute("aria-label", UTF8ToString(closePtr));
      ok.textContent = UTF8ToString(okPtr);

      var stops = [ok]; // where Tab goes
      var dismissed = false, spaceDown = false;
      var dismiss = function() {
        if (dismissed) return;
        dismissed = true;
        window.removeEventListener("keydown", key, true);
        window.removeEventListener("keyup", key, true);
        window.removeEventListener("mousedown", press, true);
        // (Taken out of the page, it is closed too.)
        dialog.remove();
        merongKeys.following = true;
        try {
          wakeUp(1); // IDOK
        } finally {
          merongKeys.following = false;
        }
      };
      // Every key, wherever the focus is, while the box is up (all else in
      // the page is inert meanwhile).
      var key = function(event) {
        // (A key that an input method is composing with is its own.)
        if (event.isComposing || event.ctrlKey || event.altKey || event.metaKey) return;
        var k = event.key, down = event.type == "keydown";
        if (k != "Tab" && k != "Enter" && k != " " && k != "Escape" && k != "Esc") return;
        event.preventDefault();
        if (event.timeStamp < merongKeys.since) return;
        if (k == "Tab") {
          if (!down) return;
          var at = stops.indexOf(document.activeElement);
          var step = event.shiftKey ? stops.length - 1 : 1;
          stops[at < 0 ? 0 : (at + step) % stops.length].focus();
        } else if (k == " ") {
          // Pressed as it comes up, if it went down on this box.
          if (down && !event.repeat) spaceDown = true;
          else if (!down && spaceDown) dismiss();
        } else if (down) {
          dismiss(); // Enter, held too; Esc
        }
      };
      // A button pressed still clicks; but nothing takes the focus, and no
      // text is selected.
      var press = function(event) {
        if (event.target != ok) event.preventDefault();
      };
      window.addEventListener("keydown", key, true);
      window.addEventListener("keyup", key, true);
      window.addEventListener("mousedown", press, true);
      ok.addEventListener("click", dismiss);
      close.addEventListener("click", dismiss);
      // What closes a modal dialog otherwise (a phone's back gesture).
      dialog.addEventListener("cancel", function(event) {
        event.preventDefault();
        dismiss();
      });
      dialog.addEventListener("close", dismiss);
      document.body.append(dialog);
      if (!merongKeys.following) merongKeys.since = performance.now();
      dialog.showModal();
      ok.focus();
    });
  },
});
