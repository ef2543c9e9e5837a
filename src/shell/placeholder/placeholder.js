// Shows whether the shell's bridge is there, so a screenshot tells at once.
document.getElementById("bridge").textContent = window.__PELK__
  ? "Connected to the shell."
  : "Running outside the shell.";
