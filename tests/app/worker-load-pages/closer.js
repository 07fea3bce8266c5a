postMessage('closing');
close();
